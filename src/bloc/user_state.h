#pragma once
// What the user session shows: nothing yet, loading, the user fetched (with the SIP
// credential set this client registers with), or a user handed over by a settings page.

#include "entities/auth/user.h"

#include <QString>
#include <optional>

namespace bloc {

// The own presence as the application shows it.
enum class UserPresenceStatusEnum { AVAILABLE, BUSY, OFFLINE, NONE };
QString toString(UserPresenceStatusEnum status);

enum class UserFetchStatusEnum { notFetched, fetched };

struct UserState {
  enum class Kind { UserInitial, UserLoading, UserFetchedState, UserUpdateState };
  Kind kind = Kind::UserInitial;
  std::optional<auth::User> user;
  UserPresenceStatusEnum presenceStatus = UserPresenceStatusEnum::AVAILABLE;
  std::optional<auth::Credentials> credentials;

  static UserState initial() { return {}; }
  static UserState loading() { return {Kind::UserLoading, std::nullopt, UserPresenceStatusEnum::AVAILABLE, std::nullopt}; }
  static UserState fetched(auth::User user, UserPresenceStatusEnum presence, std::optional<auth::Credentials> credentials) {
    return {Kind::UserFetchedState, std::move(user), presence, std::move(credentials)};
  }
  static UserState update(auth::User user, UserPresenceStatusEnum presence) {
    return {Kind::UserUpdateState, std::move(user), presence, std::nullopt};
  }

  bool isFetched() const { return kind == Kind::UserFetchedState; }
  // A fetched state with the given fields replaced; the credentials stay.
  UserState copyWith(std::optional<auth::User> newUser, std::optional<UserPresenceStatusEnum> newPresence) const {
    UserState s = *this;
    if (newUser) s.user = std::move(newUser);
    if (newPresence) s.presenceStatus = *newPresence;
    return s;
  }

  friend bool operator==(const UserState&, const UserState&) = default;
};

QString kindName(UserState::Kind kind);

}  // namespace bloc
