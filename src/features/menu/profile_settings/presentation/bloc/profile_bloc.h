#pragma once
// The MY PROFILE page's holder: the stored user, and the edit sheet's picture, names
// and locale saved in that order. Every user the server gives back goes to the user
// holder, which stores it.

#include "core/bloc/bloc.h"
#include "entities/auth/user.h"
#include "features/menu/profile_settings/data/profile_service.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace profile {

inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");

struct ProfileInitialState {
  bool operator==(const ProfileInitialState&) const = default;
};
struct ProfileLoadedState {
  auth::User user;
  // A save is running (the sheet shows its busy indicator).
  bool saving = false;
  // Set in the one state that ends a failed save.
  std::optional<QString> errorMessage;
  bool operator==(const ProfileLoadedState&) const = default;
};
using ProfileState = std::variant<ProfileInitialState, ProfileLoadedState>;

struct OnLoadProfileEvent {};
struct OnProfileImageChangedEvent {
  QString path;
};
// An empty tag is "System Default".
struct OnLocaleChangedEvent {
  QString locale;
};
struct OnSaveProfileEvent {
  QString firstName;
  QString lastName;
};
// The sheet closed without saving: what was picked in it is dropped.
struct OnDiscardProfileChangesEvent {};

struct ProfilePorts {
  std::function<std::optional<auth::User>()> storedUser;
  // Hands a saved user to the user holder (which stores and publishes it).
  std::function<void(const graphql::User&)> updateUser;
  // Closes the top page (the edit sheet) after a save.
  std::function<void()> pop;
  std::shared_ptr<ProfileService> service;
};

class ProfileBloc : public core::bloc::Bloc<ProfileState> {
  Q_OBJECT
 public:
  explicit ProfileBloc(ProfilePorts ports, QObject* parent = nullptr);

  const ProfilePorts& ports() const { return ports_; }
  const std::optional<auth::User>& user() const { return user_; }
  const std::optional<QString>& imagePath() const { return imagePath_; }
  const std::optional<QString>& locale() const { return locale_; }

 private:
  void load();
  QCoro::Task<> save(OnSaveProfileEvent e);

  ProfilePorts ports_;
  std::optional<auth::User> user_;
  std::optional<QString> imagePath_;
  std::optional<QString> locale_;
  // The newest user the server gave in this page's life: the user holder stores it on a
  // later turn, so a load right after a save shows this one.
  std::optional<auth::User> saved_;
  bool saving_ = false;
};

}  // namespace profile
