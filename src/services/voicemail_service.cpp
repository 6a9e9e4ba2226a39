#include "services/voicemail_service.h"

#include "graphql/operations.h"
#include "services/subscription_support.h"

namespace services {

VoicemailService::VoicemailService() = default;

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> VoicemailService::subscribeToVoicemails() {
  try {
    const QString userId = co_await requireUserId(QStringLiteral("User ID not found"));
    co_return detail::listenWithPrefix(graphql::Subscription::voicemailCreated(userId),
                                       QStringLiteral("Error in voicemail subscription: "));
  } catch (const std::exception& e) {
    console(QStringLiteral("Error setting up voicemail subscription: ") + errorText(e));
    throw;
  }
}

}  // namespace services
