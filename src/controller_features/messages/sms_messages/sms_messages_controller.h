#pragma once
// The controller of one open conversation or of the new-message screen. A fresh one
// is registered each time a conversation opens; the conversation screen reads it.
// Here it holds what the conversation opens with: the thread, or the new-message
// mode with its recipient text and whether the recipient input takes the focus.

#include "controller_features/controller_registry.h"
#include "controller_features/legacy_models/ql_thread.h"

#include <QString>
#include <optional>

namespace messages {

class SmsMessagesController : public controller_features::Controller {
  Q_OBJECT
 public:
  using controller_features::Controller::Controller;

  // The registered one, or a new one registered now.
  static SmsMessagesController* to();

  bool isNewMessage = false;
  QString recipientText;        // the recipient input's text
  bool recipientFocus = false;  // the recipient input has the keyboard focus
  std::optional<legacy_models::QlThread> thread;

  // Starts the conversation of a thread.
  void initMessages(const legacy_models::QlThread& t);

 Q_SIGNALS:
  void changed();
};

}  // namespace messages
