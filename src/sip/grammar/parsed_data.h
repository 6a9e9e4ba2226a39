#pragma once
// The record that a grammar parse fills: rule actions write into it the moment
// their rule matches, and nothing undoes a write when an enclosing rule fails
// later. Rules that consume pieces (the URI rules, Contact and Record-Route
// entries) clear them after use so that the next value starts from nothing.

#include "sip/constants.h"
#include "sip/name_addr_header.h"
#include "sip/ordered_map.h"
#include "sip/uri.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sip {

struct MultiHeaderEntry {
  QString raw;
  // Absent when the value's record could not be built.
  std::optional<NameAddrHeader> parsed;
  bool operator==(const MultiHeaderEntry&) const = default;
};

class ParsedData {
 public:
  std::optional<QString> host;
  std::optional<qint64> port;
  std::optional<QString> host_type;
  std::optional<qint64> cseq;
  std::optional<QString> method_text;
  std::optional<QString> reason_phrase;
  std::optional<URI> uri;
  HeaderMap uri_headers;
  std::optional<ParamMap> uri_params = ParamMap{};
  std::optional<QString> scheme;
  std::optional<QString> user;
  std::optional<qint64> status_code;
  std::optional<bool> stale;
  std::optional<QString> algorithm;
  std::optional<ParamMap> params = ParamMap{};
  std::vector<MultiHeaderEntry> multi_header;
  std::optional<QString> display_name;
  std::optional<QString> nonce;
  std::optional<QString> from_tag;
  std::optional<QString> opaque;
  std::optional<QString> password;
  QStringList qop;
  std::optional<QString> protocol;
  std::optional<QString> realm;
  ParamMap auth_params;
  std::optional<qint64> expires;
  std::optional<QString> refresher;
  std::optional<QString> branch;
  std::optional<QString> tag;
  std::optional<QString> to_tag;
  std::optional<QString> state;
  std::optional<QString> event;
  std::optional<QString> text;
  std::optional<QString> uuid;

  // Set once by the Call-ID rule of Replaces; reading it before throws
  // std::logic_error, since an absent Call-ID must not pass for an empty one.
  const QString& call_id() const;
  bool hasCallId() const { return call_id_.has_value(); }
  void setCallId(const QString& id) { call_id_ = id; }

  // The parsed method of the message; absent for an extension method.
  std::optional<SipMethod> method() const { return SipMethodHelper::fromString(method_text); }

 private:
  std::optional<QString> call_id_;
};

// One error of a failed parse, with the offsets of the text it concerns.
class ParserErrorMessage {
 public:
  // Throws std::out_of_range ("end" or "start") for offsets out of order.
  ParserErrorMessage(int end, QString message, int start);
  int end;
  QString message;
  int start;
};

}  // namespace sip
