#pragma once
// Turns received SIP bytes into a request or a response. Only the header fields
// the stack needs at once are parsed here; every other one is kept raw and
// parsed when somebody asks for it. What RFC 3261 requires of a received
// message is checked here too: every eagerly parsed value is read whole, a
// header that may appear once appears once, numbers fit their fields, the
// version is SIP/2.0, the CSeq method is the request's method, and the body is
// exactly Content-Length octets.

#include "sip/sip_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace sip {

class UserAgentView;

namespace parser {

struct Result {
  // The message; also set for a request that failed but carries what an
  // answer needs (see `answer`).
  std::shared_ptr<IncomingMessage> message;
  // 400 (a malformed request) or 505 (another SIP version) when the request
  // failed and can be answered; 0 otherwise.
  int answer = 0;
  // Why the text was refused; empty when it was not.
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// The outcome for one received message.
Result parse(const QByteArray& bytes, const UserAgentView* ua);

// The request or response for the text; null when it is not a valid SIP message
// (the reason goes to the stack log).
std::shared_ptr<IncomingMessage> parseMessage(const QByteArray& bytes, const UserAgentView* ua);
std::shared_ptr<IncomingMessage> parseMessage(const QString& data, const UserAgentView* ua);

// Offset of the CRLF ending the header line at start (folded lines included);
// -2 at the empty line ending the headers; -1 when no CRLF follows.
int getHeader(const QString& data, int start);

// Parses one header line into the message: empty on success, else the error text.
std::optional<QString> parseHeader(IncomingMessage& message, const QString& data, int start, int end);

// The one Content-Length rule of the stream framer and the parser: the value is
// 1*DIGIT and fits 31 bits. Absent when it does not.
std::optional<qint64> contentLengthValue(QByteArrayView value);

// The Content-Length of a message head (start line and header lines, CRLF
// separated): 0 without one, -1 when a value breaks the rule above or the
// header appears more than once (the message cannot be framed).
qint64 contentLengthOfHead(QByteArrayView head);

}  // namespace parser
}  // namespace sip
