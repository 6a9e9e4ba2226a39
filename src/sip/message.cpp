/*
 * Announces a received request through the user agent, then replies 200 unless _isReplied is
 * already set, and closes the handler last.
 */
#include "sip/message.h"

#include "sip/sip_message.h"
#include "sip/ua.h"

namespace sip {

void Applicant::close() { _ua.destroyMessage(this); }

void Message::init_incoming(const std::shared_ptr<IncomingRequest>& request) {
  // Keeps this object alive until return, whatever close() releases; a shared_ptr must already own
  // it.
  const auto self = shared_from_this();
  _direction = QStringLiteral("incoming");
  _ua.newMessage(std::static_pointer_cast<Message>(self), QStringLiteral("remote"), request);
  if (!_isReplied) {
    _isReplied = true;
    request->reply(200);
  }
  close();
}

void Options::init_incoming(const std::shared_ptr<IncomingRequest>& request) {
  const auto self = shared_from_this();
  _ua.newOptions(std::static_pointer_cast<Options>(self), request);
  if (!_isReplied) {
    _isReplied = true;
    request->reply(200);
  }
  close();
}

}  // namespace sip
