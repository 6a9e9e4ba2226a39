#pragma once
// Checks taken from RFC 3261 that every received message passes before the
// user agent acts on it. A failing request is answered statelessly (400, 416,
// 482) or dropped silently when it is a retransmission; a failing response is
// dropped.

#include <QString>

namespace sip {

class IncomingMessage;
class IncomingRequest;
class SocketTransport;
class TransactionUser;

// False when the message must not be processed further.
bool sanityCheck(IncomingMessage& message, TransactionUser& ua, SocketTransport* transport);

// The stateless answer to a request the parser refused (400) or whose SIP
// version is not ours (505): the reason follows the code's phrase, every Via,
// From, To (tagged), Call-ID and CSeq are copied, and the answer is sent on
// the transport.
void answerRefusedRequest(IncomingRequest& request, SocketTransport* transport, int code, const QString& reason);

}  // namespace sip
