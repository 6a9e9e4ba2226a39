#pragma once
// The five feeds as the domain services open them (VoicemailService::subscribeToVoicemails,
// MessageService::subscribeToMessages, LiveFeedService::subscribeToLiveFeed,
// UserService::subscribeToPresence, DeskPhoneService::subscribeToDeskPhoneCallCreated),
// each read into its record for the manager.

#include "graphql/operation.h"
#include "managers/subscription/subscription_manager.h"

namespace managers {

// A service member that opens a feed, read as the records of `rootField`: an
// event that cannot be read is an error of the feed, a null root field a null event.
template <class T>
SubscriptionManager::Opener<T> serviceOpener(std::function<QCoro::Task<std::unique_ptr<graphql::ClientSubscription>>()> open,
                                             const char* rootField) {
  return [open, rootField](std::function<void(const std::optional<T>&)> onEvent,
                           std::function<void(const graphql::OperationError&)> onError)
             -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto opening = open();
    std::unique_ptr<graphql::ClientSubscription> handle = co_await std::move(opening);
    if (!handle) co_return handle;
    QObject::connect(handle.get(), &graphql::ClientSubscription::eventReceived, handle.get(),
                     [onEvent, onError, rootField](const graphql::Answer& answer) {
                       std::optional<T> value;
                       try {
                         value = graphql::operation::readOptional<T>(answer, rootField);
                       } catch (const graphql::OperationFailure& f) {
                         if (onError) onError(f.error());
                         return;
                       }
                       if (onEvent) onEvent(value);
                     });
    QObject::connect(handle.get(), &graphql::ClientSubscription::error, handle.get(),
                     [onError](const graphql::OperationError& e) {
                       if (onError) onError(e);
                     });
    co_return handle;
  };
}

// The five services, made once and kept by the openers.
SubscriptionManager::Openers serviceOpeners();

}  // namespace managers
