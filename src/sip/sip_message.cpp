/*
 * Stores the headers of a received SIP message and builds the responses to a received request.
 * Values are decoded from the received bytes when first read, and parse results are cached in the
 * entry, so lookups through a const message still fill caches. The response side reads the same
 * store: both the transaction reply and the stateless one assemble their text from shared helpers
 * for the Via, To and dialog lines. They differ in where the text goes and in whether a newly made
 * To tag is remembered on the request.
 */
#include "sip/sip_message.h"

#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/logger.h"
#include "sip/socket_transport.h"
#include "sip/transactions/transactions.h"
#include "sip/user_agent_view.h"
#include "sip/utils.h"

#include <QVarLengthArray>

#include <stdexcept>

namespace sip {

namespace {
const QString kCrlf = QStringLiteral("\r\n");
// A whole header line without its line end; the code that appends it adds kCrlf.
const QString kAllow = QStringLiteral("Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY");
const QString kAccept = QStringLiteral("Accept: application/sdp, application/dtmf-relay");

// The grammar rule of a header: its name with '_' for '-', spelt into a
// buffer the caller keeps, since it is looked up once per parse.
QStringView ruleFor(const QString& headerized, QVarLengthArray<char16_t, 40>& buffer) {
  // Names of up to 40 characters need no heap allocation. The returned view points into the
  // buffer, so the buffer must outlive it. "Record-Route" comes out as "Record_Route".
  buffer.resize(headerized.size());
  const QChar* src = headerized.constData();
  for (qsizetype i = 0; i < headerized.size(); ++i) {
    const char16_t c = src[i].unicode();
    buffer[i] = c == u'-' ? u'_' : c;
  }
  return QStringView(buffer.constData(), buffer.size());
}

void checkStatusCode(int code) {
  // Both ends are inclusive: 100 and 699 pass, 99 and 700 throw.
  if (code < 100 || code > 699) throw TypeError(QStringLiteral("Invalid status_code: ") + QString::number(code));
}
}  // namespace

const ParsedData& IncomingMessage::replaces() const {
  if (!replaces_) throw std::logic_error("the message has no Replaces header");
  return *replaces_;
}

const QString& IncomingMessage::data() const {
  // setData() clears the wire bytes, so text that was set is not replaced by a decoding of older
  // bytes.
  if (data_.isNull() && !wire.isNull()) data_ = QString::fromUtf8(wire);
  return data_;
}

const QString& IncomingMessage::rawOf(const HeaderEntry& entry) const {
  // Entries added by name keep at = -1 and are returned as they are. The range check keeps an
  // offset from reading past the end once setData() has emptied the bytes.
  if (entry.at >= 0 && entry.raw.isNull() && entry.at + entry.len <= wire.size())
    entry.raw = QString::fromUtf8(wire.constData() + entry.at, entry.len);
  return entry.raw;
}

void IncomingMessage::addHeader(const QString& name, const QString& value) {
  const QString key = utils::headerize(name);
  if (auto* list = headers.find(key)) {
    // Appending keeps the values in order of arrival, which getHeaders() and the Via lines of a
    // response rely on.
    list->push_back({value, nullptr});
    return;
  }
  headers.set(key, {HeaderEntry{value, nullptr}});
}

void IncomingMessage::setHeader(const QString& name, const QString& value) {
  // Replaces every earlier value of the header, together with their cached parse results.
  headers.set(utils::headerize(name), {HeaderEntry{value, nullptr}});
}

std::optional<QString> IncomingMessage::getHeader(const QString& name) const {
  const auto* list = headers.find(utils::headerize(name));
  // The list can exist and be empty, because parseHeader() erases values that fail to parse.
  if (!list || list->empty()) return std::nullopt;
  return rawOf(list->front());
}

QStringList IncomingMessage::getHeaders(const QString& name) const {
  QStringList out;
  if (const auto* list = headers.find(utils::headerize(name)))
    for (const HeaderEntry& e : *list) out << rawOf(e);
  return out;
}

bool IncomingMessage::hasHeader(const QString& name) const { return headers.contains(utils::headerize(name)); }

std::optional<grammar::Value> IncomingMessage::parseHeader(const QString& name, int idx) {
  const QString key = utils::headerize(name);
  auto* list = headers.find(key);
  if (!list) {
    logger().d(QStringLiteral("header \"") + key + QStringLiteral("\" not present"));
    return std::nullopt;
  }
  if (idx < 0 || idx >= static_cast<int>(list->size())) return std::nullopt;
  HeaderEntry& entry = (*list)[idx];
  if (entry.parsed) return *entry.parsed;
  grammar::Value v;
  QVarLengthArray<char16_t, 40> ruleName;
  try {
    // Same test as in rawOf(): while the text has not been made yet, the grammar reads the bytes
    // directly and no QString is created for the value.
    if (entry.at >= 0 && entry.raw.isNull() && entry.at + entry.len <= wire.size())
      v = grammar::Grammar::parseWholeUtf8(QByteArrayView(wire.constData() + entry.at, entry.len),
                                           ruleFor(key, ruleName));
    else
      v = grammar::Grammar::parseWhole(entry.raw, ruleFor(key, ruleName));
  } catch (const ArgumentError&) {
    // No rule for this header: nothing to parse, and no reason to drop the value.
    return std::nullopt;
  }
  // A Contact or Record-Route entry stored unparsed reads as its one address.
  if (v.kind() == grammar::Value::Kind::MultiHeader) {
    const auto& entries = v.multiHeader();
    // An entry holding several addresses, or one address that did not parse, counts as a failure
    // and is removed below.
    v = entries.size() == 1 && entries.front().parsed ? grammar::Value::nameAddr(*entries.front().parsed)
                                                      : grammar::Value::failure();
  }
  if (v.isFailure()) {
    // The log text is built before the erase, since entry refers to an element of the list.
    logger().d(QStringLiteral("error parsing \"") + key + QStringLiteral("\" header field with value \"") +
               rawOf(entry) + QStringLiteral("\""));
    // Later values move down by one: after index 0 is erased, the former index 1 is found at 0. A
    // loop over the indexes must not advance after a failure.
    list->erase(list->begin() + idx);
    return std::nullopt;
  }
  entry.parsed = std::make_shared<const grammar::Value>(v);
  return v;
}

QString IncomingRequest::transactionId() const {
  static const QString kCookie = QStringLiteral("z9hG4bK");
  // The size test demands something after the cookie: "z9hG4bK" alone takes the fallback below,
  // "z9hG4bK1" is used as the key.
  if (via_branch && via_branch->size() > kCookie.size() && via_branch->startsWith(kCookie)) return *via_branch;
  // Never a valid RFC 3261 branch, so the two kinds of key cannot meet.
  QString topVia = getHeader(QStringLiteral("via")).value_or(QString());
  // The top Via as written up to its first comma (one via-parm).
  if (const auto comma = topVia.indexOf(QLatin1Char(',')); comma >= 0) topVia.truncate(comma);
  // Absent fields become empty text and an absent CSeq becomes 0, so each part keeps its place
  // between the separators.
  return QStringLiteral("rfc2543|") + (ruri ? ruri->toString() : QString()) + QLatin1Char('|') +
         from_tag.value_or(QString()) + QLatin1Char('|') + call_id.value_or(QString()) + QLatin1Char('|') +
         QString::number(cseq.value_or(0)) + QLatin1Char('|') + topVia.trimmed();
}

QString IncomingRequest::viaLines() const {
  QString out;
  for (const QString& via : getHeaders(QStringLiteral("via"))) out += QStringLiteral("Via: ") + via + kCrlf;
  return out;
}

QString IncomingRequest::toValueForResponse(int code, bool keepNewTag) {
  QString value = getHeader(QStringLiteral("to")).value_or(QString());
  // A 100 response gets no new tag. For a request without one, a 180 creates a tag and, with
  // keepNewTag, stores it, so the following 200 takes the other branch and repeats it.
  if (!to_tag) {
    if (code > 100) {
      const QString tag = utils::newTag();
      value += QStringLiteral(";tag=") + tag;
      if (keepNewTag) to_tag = tag;
    }
  } else if (!to || !to->hasParam(QStringLiteral("tag"))) {
    // The received To text lacks a tag that was made here for an earlier response, so it is
    // appended again. If the parsed To already has one, adding it would duplicate the parameter.
    value += QStringLiteral(";tag=") + *to_tag;
  }
  return value;
}

QString IncomingRequest::dialogLines() const {
  QString methodName;
  if (method) {
    methodName = SipMethodHelper::getName(*method);
  } else if (!method_name.isEmpty()) {
    methodName = method_name;
  } else {
    // An extension method: answer with the name the request gave.
    const QStringList parts = getHeader(QStringLiteral("cseq")).value_or(QString()).split(QLatin1Char(' '),
                                                                                       Qt::SkipEmptyParts);
    // A CSeq of "7 FOO" gives "FOO"; value() returns an empty string when there is no second word.
    methodName = parts.value(1);
  }
  return QStringLiteral("From: ") + getHeader(QStringLiteral("from")).value_or(QString()) + kCrlf +
         QStringLiteral("Call-ID: ") + call_id.value_or(QString()) + kCrlf + QStringLiteral("CSeq: ") +
         QString::number(cseq.value_or(0)) + QLatin1Char(' ') + methodName + kCrlf;
}

QString IncomingRequest::replyText(int code, const std::optional<QString>& reason, const QStringList& extraHeaders,
                                   const std::optional<QString>& body) {
  checkStatusCode(code);
  // An explicitly empty reason is kept; only an absent one falls back to the standard phrase.
  const QString phrase = reason ? *reason : reasonPhrase(code).value_or(QString());
  QString text = QStringLiteral("SIP/2.0 ") + QString::number(code) + QLatin1Char(' ') + phrase + kCrlf;
  // For an INVITE, 180 and 200 copy the route set back, while 100 and 486 do not.
  if (method == SipMethod::INVITE && code > 100 && code <= 200)
    for (const QString& rr : getHeaders(QStringLiteral("record-route")))
      text += QStringLiteral("Record-Route: ") + rr + kCrlf;
  text += viaLines();
  text += QStringLiteral("To: ") + toValueForResponse(code, true) + kCrlf;
  text += dialogLines();
  const QStringList extras = extraHeaders;
  // Trimming removes a line break at the end of a caller's header, which would otherwise leave an
  // empty line and end the header section early.
  for (const QString& h : extras) text += h.trimmed() + kCrlf;
  // OPTIONS is tested first and already includes both lines, so a 405 or 415 to it does not repeat
  // them.
  if (method == SipMethod::OPTIONS) {
    text += kAllow + kCrlf + kAccept + kCrlf;
  } else if (code == 405) {
    text += kAllow + kCrlf;
  } else if (code == 415) {
    text += kAccept + kCrlf;
  }
  QStringList supported;
  const bool timers = ua && ua->configuration().session_timers;
  if (method == SipMethod::INVITE) {
    if (timers) supported << QStringLiteral("timer");
    if (ua && (ua->contact().pub_gruu || ua->contact().temp_gruu)) supported << QStringLiteral("gruu");
    supported << QStringLiteral("ice") << QStringLiteral("replaces");
  } else if (method == SipMethod::UPDATE) {
    if (timers) supported << QStringLiteral("timer");
    if (body) supported << QStringLiteral("ice");
    supported << QStringLiteral("replaces");
  }
  // Added for every method, so the list is never empty. An INVITE without session timers or GRUU
  // yields "ice,replaces,outbound".
  supported << QStringLiteral("outbound");
  text += QStringLiteral("Supported: ") + supported.join(QLatin1Char(',')) + kCrlf;
  if (body) {
    text += QStringLiteral("Content-Type: application/sdp") + kCrlf;
    // Content-Length counts octets, not QString units: "é" is one unit but two bytes in UTF-8. The
    // second line end closes the header section.
    text += QStringLiteral("Content-Length: ") + QString::number(utils::str_utf8_length(*body)) + kCrlf + kCrlf;
    text += *body;
  } else {
    text += QStringLiteral("Content-Length: 0") + kCrlf + kCrlf;
  }
  return text;
}

void IncomingRequest::reply(int code, const std::optional<QString>& reason, const QStringList& extraHeaders,
                            const std::optional<QString>& body, Callback onSuccess, Callback onFailure) {
  checkStatusCode(code);
  // The request holds its transaction weakly; the locked pointer keeps it alive until
  // receiveResponse() returns.
  const auto transaction = server_transaction.lock();
  if (!transaction) throw TypeError(QStringLiteral("reply: the request has no server transaction"));
  auto response = std::make_shared<IncomingMessage>();
  response->setData(replyText(code, reason, extraHeaders, body));
  transaction->receiveResponse(code, std::move(response), std::move(onSuccess), std::move(onFailure));
}

void IncomingRequest::reply_sl(int code) {
  checkStatusCode(code);
  QString text = QStringLiteral("SIP/2.0 ") + QString::number(code) + QLatin1Char(' ') +
                 reasonPhrase(code).value_or(QString()) + kCrlf;
  text += viaLines();
  // With false, a tag made here is not stored in to_tag, so this reply leaves the request's tag
  // state unchanged.
  text += QStringLiteral("To: ") + toValueForResponse(code, false) + kCrlf;
  text += dialogLines();
  text += QStringLiteral("Content-Length: 0") + kCrlf + kCrlf;
  // With no transport set, nothing is sent and the caller is not told.
  if (transport) transport->send(text);
}

}  // namespace sip
