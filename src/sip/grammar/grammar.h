#pragma once
// Front door of the SIP grammar: one fresh result record per call. Input is UTF-8 bytes; the QString overload encodes once.

#include "sip/grammar/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace sip::grammar {

class Grammar {
 public:
  // The start rule's value when the text matches (None for a rule that matches
  // with no value), Value::failure() (-1) when it does not. The rule need not
  // consume the whole input. Throws ArgumentError for an unknown rule name.
  static Value parseUtf8(QByteArrayView utf8, QStringView startRule);
  static Value parse(const QString& text, QStringView startRule) { return parseBytes(text.toUtf8(), startRule); }
  // The same, but a match that leaves text over fails: a header value must be
  // read whole, since what follows a prefix match would otherwise be lost unseen.
  static Value parseWholeUtf8(QByteArrayView utf8, QStringView startRule);
  static Value parseWhole(const QString& text, QStringView startRule) {
    const QByteArray utf8 = text.toUtf8();
    return parseWholeUtf8(utf8, startRule);
  }

 private:
  static Value parseBytes(const QByteArray& utf8, QStringView startRule);
};

}  // namespace sip::grammar
