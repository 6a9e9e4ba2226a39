#pragma once
// The signed-in user's own numbers and the default outbound caller ID: read from the
// back end, kept in the user-phone-numbers file and read from it when the back end
// cannot be asked; the default changed on the back end and in the stored user.

#include "app_storage/app_storage.h"
#include "core/bloc/bloc.h"
#include "entities/contact.h"
#include "features/auth/user/domain/user_use_cases.h"
#include "services/user_service.h"

#include <memory>
#include <optional>
#include <vector>

namespace bloc {

struct FetchPhoneNumbersEvent {
  std::optional<QString> defaultPhoneNumber;
  std::optional<QString> userId;
  friend bool operator==(const FetchPhoneNumbersEvent&, const FetchPhoneNumbersEvent&) = default;
};
struct ReadUsersPhoneNumbersFromRealmEvent {
  std::optional<QString> defaultPhoneNumber;
  std::optional<QString> userId;
  friend bool operator==(const ReadUsersPhoneNumbersFromRealmEvent&, const ReadUsersPhoneNumbersFromRealmEvent&) = default;
};
struct UpdateDefaultPhoneNumberEvent {
  entities::PhoneNumber phoneNumber;
  friend bool operator==(const UpdateDefaultPhoneNumberEvent&, const UpdateDefaultPhoneNumberEvent&) = default;
};

struct UserPhoneNumbersState {
  enum class Kind { UserPhoneNumbersInitial, UserPhoneNumbersLoading, UserPhoneNumbersLoaded, UserPhoneNumbersError,
                    DefaultPhoneNumberUpdated };
  Kind kind = Kind::UserPhoneNumbersInitial;
  std::vector<entities::PhoneNumber> phoneNumbers;
  std::optional<entities::PhoneNumber> defaultPhoneNumber;
  QString message;

  static UserPhoneNumbersState loading(std::vector<entities::PhoneNumber> list, std::optional<entities::PhoneNumber> d) {
    return {Kind::UserPhoneNumbersLoading, std::move(list), std::move(d), {}};
  }
  static UserPhoneNumbersState loaded(std::vector<entities::PhoneNumber> list, std::optional<entities::PhoneNumber> d) {
    return {Kind::UserPhoneNumbersLoaded, std::move(list), std::move(d), {}};
  }
  static UserPhoneNumbersState error(QString message) { return {Kind::UserPhoneNumbersError, {}, std::nullopt, std::move(message)}; }
  static UserPhoneNumbersState updated(std::vector<entities::PhoneNumber> list, std::optional<entities::PhoneNumber> d) {
    return {Kind::DefaultPhoneNumberUpdated, std::move(list), std::move(d), {}};
  }

  // Loading compares by its default only; the error by its message; the others by
  // their fields.
  friend bool operator==(const UserPhoneNumbersState& a, const UserPhoneNumbersState& b);
};

QString kindName(UserPhoneNumbersState::Kind kind);

class UserPhoneNumbersBloc : public core::bloc::Bloc<UserPhoneNumbersState> {
 public:
  UserPhoneNumbersBloc(app_storage::AppStorage& storage, std::shared_ptr<services::UserService> service);

  // Sorting by name (absent names first) and the choice of the default; shared by the
  // read step and the fetch.
  static void sortByName(std::vector<graphql::PhoneNumber>& list);
  static std::optional<entities::PhoneNumber> chooseDefault(const std::vector<entities::PhoneNumber>& list,
                                                            const std::optional<QString>& defaultNumber);

 private:
  QCoro::Task<> onFetchPhoneNumbers(FetchPhoneNumbersEvent event);
  void onReadPhoneNumbersFromRealm(const ReadUsersPhoneNumbersFromRealmEvent& event);
  QCoro::Task<> onUpdateDefaultPhoneNumber(UpdateDefaultPhoneNumberEvent event);
  std::vector<graphql::PhoneNumber> readStored(const std::optional<QString>& userId) const;
  void store(const QString& userId, const std::vector<graphql::PhoneNumber>& list);

  app_storage::AppStorage& storage_;
  std::shared_ptr<services::UserService> service_;
  auth::UserUpdateDefaultPhoneNumberUseCase updateUseCase_;
};

}  // namespace bloc
