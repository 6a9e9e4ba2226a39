#pragma once
// Turns received SIP text into a request or a response. Only the header fields
// the stack needs at once are parsed here; every other one is kept raw and
// parsed when somebody asks for it.

#include "sip/sip_message.h"

#include <QString>

#include <memory>
#include <variant>

namespace sip {

class UserAgentView;

namespace parser {

// The request or response for the text; null when it is not a SIP message
// (the reason goes to the stack log).
std::shared_ptr<IncomingMessage> parseMessage(const QString& data, const UserAgentView* ua);

// Offset of the CRLF ending the header line at start (folded lines included);
// -2 at the empty line ending the headers; -1 when no CRLF follows.
int getHeader(const QString& data, int start);

// Parses one header line into the message: empty on success, else the error text.
std::optional<QString> parseHeader(IncomingMessage& message, const QString& data, int start, int end);

}  // namespace parser
}  // namespace sip
