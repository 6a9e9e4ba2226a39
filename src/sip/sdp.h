#pragma once
// Session descriptions (RFC 4566) read into a keyed tree and written back.
//
// One table of line rules drives both directions. The reader keeps every line of a
// known type that no rule takes (under "invalid"), so reading and writing again
// loses no attribute; the writer emits lines in rule order, not input order. Both
// are plain functions without state.

#include "core/json.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sip::sdp {

struct Rule {
  // Key of the single value or nested record; empty when the rule has none.
  QString name;
  // Key of the list each matching line adds a record to; empty when none.
  QString push;
  // Pattern as written in the table; empty when the rule takes the whole content.
  QString reg;
  // Fields filled by the capture groups, in group order.
  QStringList names;
  // Write format: a fixed text, or one chosen from the record being written.
  QString format;
  std::function<QString(const Json&)> chooseFormat;

  bool hasFormat() const { return !format.isEmpty() || chooseFormat; }
  // The compiled pattern (built with the table).
  QRegularExpression compiled;
  int groups = 0;
  // The literal text every match starts with, checked before the pattern runs.
  QString literalPrefix;
};

struct TypeRules {
  char type;
  std::vector<Rule> rules;
};

// The rule table by line type, in table order; built once, never changed.
const std::vector<TypeRules>& grammar();
// Line types in the order the writer emits them: session level, then per media section.
const QString& defaultOuterOrder();
const QString& defaultInnerOrder();

// Never throws; always returns a record with a "media" list.
Json parse(const QString& text);
// Fills the defaults ("version", "name", "payloads") into the record it is given.
QString write(Json& session);

// Whether a Content-Type value names SDP: the media type compared without regard
// to case, parameters ignored.
bool isSdpContentType(const QString& contentType);

}  // namespace sip::sdp
