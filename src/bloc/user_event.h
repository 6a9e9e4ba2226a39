/*
 * These plain structs carry requests and results of the user session as data, with the payload
 * held by value and no behaviour of their own.
 */
#pragma once
// The events of the user session.

#include "bloc/user_phone_numbers_bloc.h"
#include "bloc/user_state.h"
#include "graphql/schema_types.h"

namespace bloc {

struct StartUserInit {};
struct ReadUserFromRealmEvent {};
struct FetchUserEvent {
  // A fetch that must not navigate has to set this to false explicitly.
  bool navigateAfterFetch = true;
};
struct SetupOfflineStorageEvent {
  graphql::User user;
};
struct WriteUserToRealmEvent {
  graphql::User user;
  UserPresenceStatusEnum presenceStatus = UserPresenceStatusEnum::AVAILABLE;
};
struct OnUpdateUserEvent {
  graphql::User user;
};
struct OnUpdatePresenceStatusEvent {
  UserPresenceStatusEnum presenceStatus;
};
struct UpdatePresenceStatusEvent {
  UserPresenceStatusEnum presenceStatus;
};
struct UpdateUserPresenceEvent {
  // Takes the schema's enum, whereas the neighbouring presence events take the one from
  // user_state.h.
  graphql::UserPresenceStatusEnum presenceStatus;
};
struct OnFetchUsersPhoneNumbersEvent {};
struct FetchUsersPhoneNumbers {};
struct OnUpdateDefaultPhoneNumberEvent {
  entities::PhoneNumber phoneNumber;
};

}  // namespace bloc
