#pragma once
// Received SIP messages: the header store of raw values with their parse
// results, the fields the stack reads at once, and the statefull and stateless
// replies to a received request.

#include "core/json.h"
#include "sip/constants.h"
#include "sip/grammar/value.h"
#include "sip/name_addr_header.h"
#include "sip/ordered_map.h"
#include "sip/uri.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sip {

class ServerTransaction;
class SocketTransport;
class UserAgentView;

struct HeaderEntry {
  // The value's text. A received value is made from `at` and `len` of the
  // message's bytes the first time it is read (IncomingMessage::rawOf).
  mutable QString raw;
  // Set once the value has been parsed (held apart: most entries never are,
  // and a small entry keeps the store's allocation small).
  std::shared_ptr<const grammar::Value> parsed;
  qint32 at = -1;
  qint32 len = 0;
};

// Most headers come once: the first value lives inside the store's entry.
using HeaderList = QVarLengthArray<HeaderEntry, 1>;
using HeaderStore = OrderedMap<HeaderList>;

class IncomingMessage {
 public:
  IncomingMessage() = default;
  virtual ~IncomingMessage() = default;

  // The bytes as received; header entries of a received message point into them.
  QByteArray wire;
  HeaderStore headers;
  std::optional<SipMethod> method;
  std::optional<QString> via_branch;
  std::optional<QString> call_id;
  std::optional<qint64> cseq;
  std::optional<NameAddrHeader> from;
  std::optional<QString> from_tag;
  std::optional<NameAddrHeader> to;
  std::optional<QString> to_tag;
  // The body as text for the readers of text bodies; empty when the octets are
  // no UTF-8 or the body is multipart (those are read from body_bytes).
  QString body;
  // The body's octets exactly as received, Content-Length of them.
  QByteArray body_bytes;
  std::optional<qint64> status_code;
  std::optional<QString> reason_phrase;
  std::optional<qint64> session_expires;
  std::optional<QString> session_expires_refresher;
  std::shared_ptr<ParsedData> event;
  std::optional<NameAddrHeader> refer_to;

  // Throws std::logic_error when the message had no valid Replaces header.
  const ParsedData& replaces() const;
  bool hasReplaces() const { return replaces_ != nullptr; }
  void setReplaces(std::shared_ptr<ParsedData> r) { replaces_ = std::move(r); }

  void addHeader(const QString& name, const QString& value);
  void setHeader(const QString& name, const QString& value);
  std::optional<QString> getHeader(const QString& name) const;
  QStringList getHeaders(const QString& name) const;
  bool hasHeader(const QString& name) const;
  // The parse result of the idx-th value; a value that does not parse is
  // removed, so the header reads as absent from then on.
  std::optional<grammar::Value> parseHeader(const QString& name, int idx = 0);
  std::optional<grammar::Value> s(const QString& name) { return parseHeader(name); }

  // The whole message text: as received (decoded on first read) or as set.
  const QString& data() const;
  void setData(const QString& text) {
    data_ = text;
    wire = QByteArray();
  }
  QString toString() const { return data(); }

  // The text of an entry of this message's store.
  const QString& rawOf(const HeaderEntry& entry) const;

  // The body read as a session description, once; `force` reads it again.
  const Json& parseSDP(bool force = false);

 private:
  mutable QString data_;
  std::shared_ptr<ParsedData> replaces_;
  std::optional<Json> sdp_;
};

class IncomingResponse : public IncomingMessage {};

class IncomingRequest : public IncomingMessage {
 public:
  explicit IncomingRequest(const UserAgentView* ua) : ua(ua) {}

  const UserAgentView* ua;
  // The method as the request line wrote it, also for an extension method.
  QString method_name;
  std::optional<URI> ruri;
  SocketTransport* transport = nullptr;
  std::weak_ptr<ServerTransaction> server_transaction;

  using Callback = std::function<void()>;
  // Sends a response through the request's server transaction. Throws TypeError
  // "Invalid status_code: <code>" outside 100 to 699, and TypeError when no
  // server transaction holds the request.
  void reply(int code, const std::optional<QString>& reason = std::nullopt, const QStringList& extraHeaders = {},
             const std::optional<QString>& body = std::nullopt, Callback onSuccess = {}, Callback onFailure = {});
  // Sends a response straight on the request's transport, outside any
  // transaction. Throws TypeError "Invalid status_code: <code>" outside 100 to 699.
  void reply_sl(int code);

  // The response text reply() sends; a To tag it invents is kept as to_tag, so
  // every later response of the request carries the same one.
  QString replyText(int code, const std::optional<QString>& reason, const QStringList& extraHeaders,
                    const std::optional<QString>& body);

  // The key of the request's server transaction: the top Via's branch when it
  // is an RFC 3261 one (the magic cookie and more after it); otherwise, as RFC
  // 3261 17.2.3 matches RFC 2543 requests, what identifies the request: the
  // Request-URI, From tag, Call-ID, CSeq number and top Via. The CSeq method is
  // left out so that an ACK or CANCEL meets its INVITE.
  QString transactionId() const;

  // "Via: <value>" for every Via value of the request, in order.
  QString viaLines() const;
  // The To line's value for a response of that code (tag rules shared by both replies).
  QString toValueForResponse(int code, bool keepNewTag);
  QString dialogLines() const;
};

}  // namespace sip
