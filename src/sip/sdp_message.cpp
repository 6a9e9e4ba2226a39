// Session descriptions of SIP messages, read once per message and kept.

#include "sip/outgoing_request.h"
#include "sip/sdp.h"
#include "sip/sip_message.h"

namespace sip {

const Json& IncomingMessage::parseSDP(bool force) {
  if (!sdp_ || force) sdp_ = sdp::parse(body);
  return *sdp_;
}

const Json& OutgoingRequest::parseSDP(bool force) {
  if (!sdp_ || force) sdp_ = sdp::parse(body.value_or(QString()));
  return *sdp_;
}

}  // namespace sip
