#pragma once
// The stored user for the session and the caller-ID chooser: read, save (with a read
// back that shows what was stored), and the default caller ID changed on the back
// end and then in the stored user.

#include "app_storage/app_storage.h"
#include "entities/auth/user.h"
#include "entities/contact.h"
#include "services/user_service.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace auth {

class LocalDataSourceImpl {
 public:
  explicit LocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}
  // The stored user as an entity; none when none is stored.
  std::optional<User> getUser() const;

 private:
  app_storage::AppStorage& storage_;
};

class UserRepositoryImpl {
 public:
  explicit UserRepositoryImpl(app_storage::AppStorage& storage,
                              std::shared_ptr<services::UserService> service = std::make_shared<services::UserService>());

  std::optional<User> getUser() const { return local_.getUser(); }
  // Stores the user; every error is logged and raised again.
  void saveUser(const User& user);
  // The same, the record made and committed on a worker after the user writes before
  // it; ends once it is stored, throws as saveUser does.
  QCoro::Task<> saveUserOffLoop(User user);
  // The back end first; the stored user only when the back end accepted it.
  QCoro::Task<bool> updateDefaultPhoneNumber(entities::PhoneNumber number);
  // The stored user's default caller ID; true also when no user is stored.
  QCoro::Task<bool> updateUserDefaultPhoneNumber(QString number);

 private:
  LocalDataSourceImpl local_;
  std::shared_ptr<services::UserService> service_;
  app_storage::AppStorage& storage_;
};

}  // namespace auth
