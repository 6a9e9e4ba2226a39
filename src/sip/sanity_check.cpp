/*
 * Decides whether a received SIP message may be processed further, and writes the stateless
 * answers for those that may not. sanityCheck first requires the mandatory headers, because the
 * later checks and the replies read them, then splits by type. Requests pass through scheme, loop,
 * body length and merge checks, and the first failure ends the run; responses get a Via and a body
 * length check and are dropped without an answer. Replies are built as text and go straight to the
 * transport, creating no transaction.
 */
#include "sip/sanity_check.h"

#include "sip/config.h"
#include "sip/logger.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/transactions/transactions.h"
#include "sip/utils.h"

#include <algorithm>

namespace sip {

namespace {

const QString kCrlf = QStringLiteral("\r\n");

// The minimal stateless answer of a failed check: every Via, no Content-Length.
void replyToCheck(IncomingRequest& request, SocketTransport* transport, int code) {
  QString text = QStringLiteral("SIP/2.0 ") + QString::number(code) + QLatin1Char(' ') +
                 reasonPhrase(code).value_or(QString()) + kCrlf;
  text += request.viaLines();
  QString to = request.getHeader(QStringLiteral("to")).value_or(QString());
  // A To without a tag gets a new one, while an existing tag is kept so that the sender can match
  // the answer to its dialog.
  if (!request.to_tag) to += QStringLiteral(";tag=") + utils::newTag();
  text += QStringLiteral("To: ") + to + kCrlf;
  text += request.dialogLines();
  text += kCrlf;
  // With no transport the answer is dropped, but the caller still reports the check as failed.
  if (transport) transport->send(text);
}

bool minimumHeaders(const IncomingMessage& message) {
  for (const char* name : {"from", "to", "call_id", "cseq", "via"}) {
    if (!message.hasHeader(QLatin1String(name))) {
      logger().d(QStringLiteral("missing mandatory header field : ") + QLatin1String(name) +
                 QStringLiteral(", dropping the response"));
      return false;
    }
  }
  return true;
}

// A missing or non-numeric Content-Length counts as 0, which makes bodyLengthHolds pass.
qint64 declaredLength(const IncomingMessage& message) {
  bool ok = false;
  const qint64 n = message.getHeader(QStringLiteral("content-length")).value_or(QString()).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

bool bodyLengthHolds(const IncomingMessage& message) {
  // Content-Length counts octets, not characters: an é takes two in UTF-8. The larger of the raw
  // size and the re-encoded size is used; 8 octets against a declared 10 fail, while a longer body
  // passes.
  const qint64 octets = std::max<qint64>(message.body_bytes.size(), utils::str_utf8_length(message.body));
  return octets >= declaredLength(message);
}

// Detects the same request arriving again by another path: equal From tag, Call-ID and CSeq, but a
// different transaction. A request with a To tag already belongs to a dialog and is exempt.
bool mergedRequestCheck(IncomingRequest& request, TransactionUser& ua, SocketTransport* transport) {
  if (request.to_tag) return true;
  const QString kind = request.method == SipMethod::INVITE ? QStringLiteral("InviteServerTransaction")
                                                           : QStringLiteral("NonInviteServerTransaction");
  const auto live = ua.transactions().getAll(kind);
  const QString id = request.transactionId();
  // This pass has to finish before the next one: a retransmission also shares From tag, Call-ID
  // and CSeq with its own transaction and would otherwise be answered with 482.
  for (const auto& t : live)
    if (t->id == id) return false;  // a retransmission: no reply
  bool merged = false;
  for (const auto& t : live) {
    const auto* server = dynamic_cast<const ServerTransaction*>(t.get());
    if (!server || !server->request) continue;
    const IncomingRequest& other = *server->request;
    if (other.from_tag == request.from_tag && other.call_id == request.call_id && other.cseq == request.cseq) {
      replyToCheck(request, transport, 482);
      merged = true;
    }
  }
  return !merged;
}

bool requestChecks(IncomingRequest& request, TransactionUser& ua, SocketTransport* transport) {
  // RFC 3261 8.2.2.1 concerns the Request-URI; the To URI may be any URI, sips too.
  const bool sipScheme = request.ruri && (request.ruri->scheme() == QLatin1String("sip") ||
                                          request.ruri->scheme() == QLatin1String("sips"));
  if (!sipScheme) {
    replyToCheck(request, transport, 416);
    return false;
  }
  // A new request whose Call-ID begins with our own prefix is one we sent that came back. With a
  // To tag the prefix is normal, since dialogs we opened keep our Call-ID.
  if (!request.to_tag) {
    const QString prefix = ua.configuration().call_id_prefix.value_or(QString());
    if (request.call_id.value_or(QString()).left(5) == prefix) {
      replyToCheck(request, transport, 482);
      return false;
    }
  }
  if (!bodyLengthHolds(request)) {
    replyToCheck(request, transport, 400);
    return false;
  }
  return mergedRequestCheck(request, ua, transport);
}

bool responseChecks(const IncomingMessage& response) {
  // A response reaching its final receiver carries one Via; more than one means it was meant for
  // another hop.
  if (response.getHeaders(QStringLiteral("via")).size() > 1) {
    logger().d(QStringLiteral("more than one Via header field present in the response, dropping the response"));
    return false;
  }
  if (!bodyLengthHolds(response)) {
    logger().d(QStringLiteral(
        "message body length is lower than the value in Content-Length header field, dropping the response"));
    return false;
  }
  return true;
}

}  // namespace

void answerRefusedRequest(IncomingRequest& request, SocketTransport* transport, int code, const QString& reason) {
  QString phrase = reasonPhrase(code).value_or(QString());
  // Code 400 with reason "x" gives "400 Bad Request (x)"; an empty reason adds no brackets.
  if (!reason.isEmpty()) phrase += QStringLiteral(" (") + reason + QLatin1Char(')');
  QString text = QStringLiteral("SIP/2.0 ") + QString::number(code) + QLatin1Char(' ') + phrase + kCrlf;
  text += request.viaLines();
  QString to = request.getHeader(QStringLiteral("to")).value_or(QString());
  if (!request.to_tag) to += QStringLiteral(";tag=") + utils::newTag();
  text += QStringLiteral("To: ") + to + kCrlf;
  text += request.dialogLines();
  text += QStringLiteral("Content-Length: 0") + kCrlf + kCrlf;
  if (transport) transport->send(text);
}

bool sanityCheck(IncomingMessage& message, TransactionUser& ua, SocketTransport* transport) {
  if (!minimumHeaders(message)) return false;
  if (auto* request = dynamic_cast<IncomingRequest*>(&message)) return requestChecks(*request, ua, transport);
  return responseChecks(message);
}

}  // namespace sip
