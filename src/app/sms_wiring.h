#pragma once
// The SMS feature in the program: the threads controller's ports, the sink through
// which the SMS controllers show toasts and open the conversation route, the
// MESSAGES tab, and the openers that other features and links use.

#include "bloc/app_event.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"

#include <QString>

namespace entities {
struct Contact;
}

namespace app {

// Registers the MESSAGES tab and the conversation route, fills the controller's ports
// and installs the sink.
void installSms();
// The conversation controller's ports over the program's user, AppBloc, window and dialogs.
void fillConversationPorts(messages::SmsMessagesController::Ports& ports);
// A new threads controller, registered process-wide (the home screen starts it).
void registerSmsThreadsController();
// The openers of a conversation.
void openSmsWithNumber(const QString& number);
void openSmsWithContact(const entities::Contact& contact);
void routeSmsDeepLink(const bloc::AppRouteDeepLinkSmsEvent& link);
void openConversationLink(const bloc::AppRouteDeepLinkConversationEvent& link);

}  // namespace app
