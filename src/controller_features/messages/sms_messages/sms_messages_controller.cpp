#include "controller_features/messages/sms_messages/sms_messages_controller.h"

namespace messages {

SmsMessagesController* SmsMessagesController::to() {
  auto& registry = controller_features::ControllerRegistry::instance();
  return registry.findOrPut<SmsMessagesController>([] { return std::make_unique<SmsMessagesController>(); });
}

void SmsMessagesController::initMessages(const legacy_models::QlThread& t) {
  thread = t;
  isNewMessage = false;
  Q_EMIT changed();
}

}  // namespace messages
