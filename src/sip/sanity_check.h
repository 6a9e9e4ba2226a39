#pragma once
// Checks taken from RFC 3261 that every received message passes before the
// user agent acts on it. A failing request is answered statelessly (400, 416,
// 482) or dropped silently when it is a retransmission; a failing response is
// dropped.

namespace sip {

class IncomingMessage;
class SocketTransport;
class TransactionUser;

// False when the message must not be processed further.
bool sanityCheck(IncomingMessage& message, TransactionUser& ua, SocketTransport* transport);

}  // namespace sip
