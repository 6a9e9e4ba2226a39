/*
 * Each class holds a shared_ptr to the repository and forwards to its methods, adding no checks or
 * error handling of its own. The pointer must not be null, since it is used untested.
 */
#pragma once
// One operation each over the stored-user repository, for the state holders.

#include "features/auth/user/data/user_repository_impl.h"

namespace auth {

class UserGetUseCase {
 public:
  explicit UserGetUseCase(std::shared_ptr<UserRepositoryImpl> repository) : repository_(std::move(repository)) {}
  std::optional<User> execute() const { return repository_->getUser(); }

 private:
  std::shared_ptr<UserRepositoryImpl> repository_;
};

class UserSaveUseCase {
 public:
  explicit UserSaveUseCase(std::shared_ptr<UserRepositoryImpl> repository) : repository_(std::move(repository)) {}
  // Throws when the write fails, as the repository does.
  void execute(const User& user) const { repository_->saveUser(user); }
  // The same, stored off the event loop (see UserRepositoryImpl::saveUserOffLoop).
  QCoro::Task<> executeOffLoop(User user) const { return repository_->saveUserOffLoop(std::move(user)); }

 private:
  std::shared_ptr<UserRepositoryImpl> repository_;
};

class UserUpdateDefaultPhoneNumberUseCase {
 public:
  explicit UserUpdateDefaultPhoneNumberUseCase(std::shared_ptr<UserRepositoryImpl> repository)
      : repository_(std::move(repository)) {}
  // The task runs on the repository's own this, so the repository must live until the task ends. A
  // refusal and a caught exception both arrive as false.
  QCoro::Task<bool> execute(entities::PhoneNumber number) const { return repository_->updateDefaultPhoneNumber(number); }

 private:
  std::shared_ptr<UserRepositoryImpl> repository_;
};

}  // namespace auth
