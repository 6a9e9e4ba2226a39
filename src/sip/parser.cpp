#include "sip/parser.h"

#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/logger.h"
#include "sip/utils.h"

#include <array>
#include <string_view>

namespace sip::parser {

namespace {
const QString kCrlf = QStringLiteral("\r\n");

enum class Row {
  Via, From, To, RecordRoute, CallId, Contact, ContentLength, ContentType, CSeq, MaxForwards,
  WwwAuthenticate, ProxyAuthenticate, SessionExpires, ReferTo, Replaces, Event, Other
};

// Offset of the first CRLF at or after `from`, or -1.
int findCrlf(const QString& data, int from) {
  const QStringView view(data);
  const qsizetype n = view.size();
  for (qsizetype i = view.indexOf(u'\r', from); i >= 0 && i + 1 < n; i = view.indexOf(u'\r', i + 1))
    if (view[i + 1] == u'\n') return static_cast<int>(i);
  return -1;
}

// The name lowered into `out` when it is short ASCII; false otherwise.
template <std::size_t N>
bool asciiLower(const QString& name, std::array<char, N>& out) {
  if (static_cast<std::size_t>(name.size()) >= N) return false;
  std::size_t i = 0;
  for (const QChar qc : name) {
    const char16_t c = qc.unicode();
    if (c >= 0x80) return false;
    out[i++] = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  out[i] = '\0';
  return true;
}

Row rowOf(const QString& name) {
  struct Name {
    std::string_view full;
    std::string_view compact;  // empty when the header has no compact form
    Row row;
  };
  static const Name names[] = {
      {"via", "v", Row::Via},
      {"from", "f", Row::From},
      {"to", "t", Row::To},
      {"record-route", {}, Row::RecordRoute},
      {"call-id", "i", Row::CallId},
      {"contact", "m", Row::Contact},
      {"content-length", "l", Row::ContentLength},
      {"content-type", "c", Row::ContentType},
      {"cseq", {}, Row::CSeq},
      {"max-forwards", {}, Row::MaxForwards},
      {"www-authenticate", {}, Row::WwwAuthenticate},
      {"proxy-authenticate", {}, Row::ProxyAuthenticate},
      {"session-expires", "x", Row::SessionExpires},
      {"refer-to", "r", Row::ReferTo},
      {"replaces", {}, Row::Replaces},
      {"event", "o", Row::Event},
  };
  std::array<char, 24> ascii{};
  if (asciiLower(name, ascii)) {
    const std::string_view lower(ascii.data(), static_cast<std::size_t>(name.size()));
    for (const Name& n : names)
      if (lower == n.full || (!n.compact.empty() && lower == n.compact)) return n.row;
    return Row::Other;
  }
  const QString lower = name.toLower();
  for (const Name& n : names)
    if (lower == QLatin1String(n.full.data(), static_cast<qsizetype>(n.full.size())) ||
        (!n.compact.empty() && lower == QLatin1String(n.compact.data(), static_cast<qsizetype>(n.compact.size()))))
      return n.row;
  return Row::Other;
}

// Adds each value of a list header (Contact, Record-Route) as its own entry.
bool addListHeader(IncomingMessage& message, const QString& name, const QString& value) {
  grammar::Value v;
  try {
    v = grammar::Grammar::parse(value, name == QLatin1String("Contact") ? QStringLiteral("Contact")
                                                                          : QStringLiteral("Record_Route"));
  } catch (const ArgumentError&) {
    return false;
  }
  if (v.isFailure() || v.kind() != grammar::Value::Kind::MultiHeader) return false;
  for (const MultiHeaderEntry& e : v.multiHeader()) {
    message.addHeader(name, e.raw);
    auto& list = *message.headers.find(name);
    if (e.parsed) list.back().parsed = grammar::Value::nameAddr(*e.parsed);
  }
  return true;
}

std::shared_ptr<ParsedData> recordOf(const std::optional<grammar::Value>& v) {
  if (!v || v->kind() != grammar::Value::Kind::Record) return nullptr;
  return v->record();
}
}  // namespace

int getHeader(const QString& data, int start) {
  if (QStringView(data).mid(start, 2) == kCrlf) return -2;
  int from = start;
  for (;;) {
    const int crlf = findCrlf(data, from);
    if (crlf < 0) return -1;
    const int next = crlf + 2;
    if (data.size() - next < 2) return crlf;
    if (QStringView(data).mid(next, 2) != kCrlf && data.at(next).isSpace()) {
      from = next;
      continue;
    }
    return crlf;
  }
}

std::optional<QString> parseHeader(IncomingMessage& message, const QString& data, int start, int end) {
  const int colon = data.indexOf(QLatin1Char(':'), start);
  if (colon < 0 || colon >= end) return QStringLiteral("header line without a colon");
  const QString name = data.mid(start, colon - start).trimmed();
  const QString value = data.mid(colon + 1, end - colon - 1).trimmed();
  const Row row = rowOf(name);
  bool ok = true;
  auto setAndParse = [&](const QString& key) {
    message.setHeader(key, value);
    return message.parseHeader(key);
  };
  switch (row) {
    case Row::Via: {
      const bool first = !message.hasHeader(QStringLiteral("Via"));
      message.addHeader(QStringLiteral("Via"), value);
      if (first) {
        const auto d = recordOf(message.parseHeader(QStringLiteral("Via")));
        ok = d != nullptr;
        if (d) message.via_branch = d->branch;
      }
      break;
    }
    case Row::From:
    case Row::To: {
      const QString key = row == Row::From ? QStringLiteral("From") : QStringLiteral("To");
      const auto v = setAndParse(key);
      ok = v && v->kind() == grammar::Value::Kind::NameAddr;
      if (ok) {
        const NameAddrHeader& h = v->nameAddr();
        if (row == Row::From) {
          message.from = h;
          message.from_tag = h.getParam(QStringLiteral("tag"));
        } else {
          message.to = h;
          message.to_tag = h.getParam(QStringLiteral("tag"));
        }
      }
      break;
    }
    case Row::RecordRoute:
      ok = addListHeader(message, QStringLiteral("Record-Route"), value);
      break;
    case Row::Contact:
      ok = addListHeader(message, QStringLiteral("Contact"), value);
      break;
    case Row::CallId:
      ok = setAndParse(QStringLiteral("Call-ID")).has_value();
      if (ok) message.call_id = value;
      break;
    case Row::ContentLength:
      ok = setAndParse(QStringLiteral("Content-Length")).has_value();
      break;
    case Row::ContentType:
      ok = setAndParse(QStringLiteral("Content-Type")).has_value();
      break;
    case Row::MaxForwards:
      ok = setAndParse(QStringLiteral("Max-Forwards")).has_value();
      break;
    case Row::WwwAuthenticate:
      ok = setAndParse(QStringLiteral("WWW-Authenticate")).has_value();
      break;
    case Row::ProxyAuthenticate:
      ok = setAndParse(QStringLiteral("Proxy-Authenticate")).has_value();
      break;
    case Row::CSeq: {
      const auto d = recordOf(setAndParse(QStringLiteral("CSeq")));
      ok = d != nullptr;
      if (d) {
        message.cseq = d->cseq;
        if (dynamic_cast<IncomingResponse*>(&message)) message.method = d->method();
      }
      break;
    }
    case Row::SessionExpires: {
      const auto d = recordOf(setAndParse(QStringLiteral("Session-Expires")));
      ok = d != nullptr;
      if (d) {
        message.session_expires = d->expires;
        message.session_expires_refresher = d->refresher;
      }
      break;
    }
    case Row::ReferTo: {
      const auto v = setAndParse(QStringLiteral("Refer-To"));
      ok = v && v->kind() == grammar::Value::Kind::NameAddr;
      if (ok) message.refer_to = v->nameAddr();
      break;
    }
    case Row::Replaces: {
      const auto d = recordOf(setAndParse(QStringLiteral("Replaces")));
      ok = d != nullptr;
      if (d) message.setReplaces(d);
      break;
    }
    case Row::Event: {
      const auto d = recordOf(setAndParse(QStringLiteral("Event")));
      ok = d != nullptr;
      if (d) message.event = d;
      break;
    }
    case Row::Other:
      message.addHeader(name, value);
      break;
  }
  if (!ok) return QStringLiteral("error parsing header \"") + name + QStringLiteral("\"");
  return std::nullopt;
}

std::shared_ptr<IncomingMessage> parseMessage(const QString& data, const UserAgentView* ua) {
  const int firstCrlf = findCrlf(data, 0);
  if (firstCrlf < 0) {
    logger().e(QStringLiteral("parseMessage() | no CRLF found, not a SIP message"));
    return nullptr;
  }
  const QString firstLine = data.left(firstCrlf);
  grammar::Value start;
  try {
    start = grammar::Grammar::parse(firstLine, QStringLiteral("Request_Response"));
  } catch (const std::exception&) {
    start = grammar::Value::failure();
  }
  if (start.kind() != grammar::Value::Kind::Record) {
    logger().e(QStringLiteral("parseMessage() | error parsing first line of SIP message: \"") + firstLine +
               QStringLiteral("\""));
    return nullptr;
  }
  const auto line = start.record();
  std::shared_ptr<IncomingMessage> message;
  if (!line->status_code) {
    auto request = std::make_shared<IncomingRequest>(ua);
    request->method = line->method();
    request->ruri = line->uri;
    message = request;
  } else {
    message = std::make_shared<IncomingResponse>();
    message->status_code = line->status_code;
    message->reason_phrase = line->reason_phrase;
  }
  message->data = data;
  int headerStart = firstCrlf + 2;
  for (;;) {
    const int end = getHeader(data, headerStart);
    if (end == -2) break;
    if (end == -1) {
      logger().e(QStringLiteral("parseMessage() | malformed message"));
      return nullptr;
    }
    if (const auto error = parseHeader(*message, data, headerStart, end)) {
      logger().e(QStringLiteral("parseMessage() |") + *error);
      return nullptr;
    }
    headerStart = end + 2;
  }
  const int bodyStart = headerStart + 2;
  const auto contentLength = message->getHeader(QStringLiteral("content-length"));
  if (!contentLength) {
    message->body = data.mid(bodyStart);
  } else {
    bool isNumber = false;
    const qint64 length = contentLength->toLongLong(&isNumber);
    if (isNumber && length > 0) {
      message->body = data.mid(bodyStart);
      const int actual = utils::str_utf8_length(message->body);
      if (actual != length) {
        const QString what = message->method ? SipMethodHelper::toString(*message->method) : QStringLiteral("null");
        logger().w(what + QStringLiteral(" received with content-length: ") + QString::number(length) +
                   QStringLiteral(" but actual length is: ") + QString::number(actual));
      }
    }
  }
  return message;
}

}  // namespace sip::parser
