/*
 * Builds the manager's openers on top of the domain services: each service's subscribe call is
 * wrapped by serviceOpener, which turns raw answers into records before the manager's callbacks
 * see them.
 */
#include "managers/subscription/service_openers.h"

#include "services/desk_phone_service.h"
#include "services/live_feed_service.h"
#include "services/message_service.h"
#include "services/user_service.h"
#include "services/voicemail_service.h"

namespace managers {

SubscriptionManager::Openers serviceOpeners() {
  // Shared so that the lambdas below keep each service alive after this function returns, for as
  // long as a copy of its opener exists.
  auto voicemail = std::make_shared<services::VoicemailService>();
  auto message = std::make_shared<services::MessageService>();
  auto liveFeed = std::make_shared<services::LiveFeedService>();
  auto user = std::make_shared<services::UserService>();
  auto deskPhone = std::make_shared<services::DeskPhoneService>();
  SubscriptionManager::Openers o;
  // The name is the root field serviceOpener reads from each answer, so it must match the field
  // the service's subscription asks for.
  o.voicemail = serviceOpener<graphql::VoicemailSubscription>([voicemail] { return voicemail->subscribeToVoicemails(); },
                                                              "voicemailCreated");
  o.message = serviceOpener<graphql::Sms>([message] { return message->subscribeToMessages(); }, "smsCreated");
  o.liveFeed = serviceOpener<graphql::ExternalCallSubscription>([liveFeed] { return liveFeed->subscribeToLiveFeed(); },
                                                                "callCreated");
  o.presence = serviceOpener<graphql::ExternalPresenceSubscriptionFragment>(
      [user] { return user->subscribeToPresence(); }, "presenceUpdated");
  o.deskPhone = serviceOpener<graphql::CreateDeskPhoneCallResult>(
      [deskPhone] { return deskPhone->subscribeToDeskPhoneCallCreated(); }, "deskphoneCallCreated");
  return o;
}

}  // namespace managers
