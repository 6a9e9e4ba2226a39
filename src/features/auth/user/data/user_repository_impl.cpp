/*
 * Reads and writes the stored user, converting between the User entity and the RUser record on the
 * way. Both save paths use the same read-back log and failure log and pass the error on. The
 * default-number methods build on this: the back end is asked first, then the stored user is read,
 * changed and saved as a whole, and exceptions become false instead of reaching the caller.
 */
#include "features/auth/user/data/user_repository_impl.h"

#include "app_storage/realm_storage/users/models/r_user.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"

#include <stdexcept>

namespace auth {

using app_logger::Log;

std::optional<User> LocalDataSourceImpl::getUser() const {
  // The conversion happens inside the callback, so what leaves it is an entity and not the stored
  // record.
  return storage_.readingUser([](const std::optional<app_storage::RUser>& stored) -> std::optional<User> {
    if (!stored) return std::nullopt;
    return stored->toEntity();
  });
}

UserRepositoryImpl::UserRepositoryImpl(app_storage::AppStorage& storage, std::shared_ptr<services::UserService> service)
    : local_(storage), service_(std::move(service)), storage_(storage) {}

namespace {
// What the save wrote, read back for the log.
void logVerifiedSave(const app_storage::AppStorage& storage) {
  const std::optional<app_storage::RUser> stored = storage.getUser();
  if (!stored) return;
  // Each of the three levels may be absent; the codes are logged only when all of them are there.
  if (const auto product = stored->product()) {
    if (const auto sms = product->smsAllowance()) {
      if (const auto international = sms->international()) {
        const QStringList codes = international->toEntity().callingCountryCodes;
        Log::d(QStringLiteral("UserRepository: Verified save - smsAllowance international codes: [") +
               codes.join(QStringLiteral(", ")) + QStringLiteral("] (count: ") + QString::number(codes.size()) + u')');
      }
    }
  }
}

void logSaveFailure(const std::exception& e) {
  Log::d(QStringLiteral("UserRepository: Error saving user: ") + QString::fromUtf8(e.what()));
  loggers::printLine(QStringLiteral("UserRepository: saveUser failed at the user file write"));
}
}  // namespace

void UserRepositoryImpl::saveUser(const User& user) {
  try {
    storage_.saveUser(app_storage::RUser::fromEntity(user));
    logVerifiedSave(storage_);
  } catch (const std::exception& e) {
    logSaveFailure(e);
    // Raised again so that the caller learns of the failed write; updateUserDefaultPhoneNumber()
    // turns it into false.
    throw;
  }
}

QCoro::Task<> UserRepositoryImpl::saveUserOffLoop(User user) {
  // Bound before the await, so the code after it does not go through this. The storage itself must
  // outlive the task.
  app_storage::AppStorage& storage = storage_;
  std::exception_ptr failure;
  try {
    // Made here: the conversion logs, and the log's printers belong to this thread.
    auto storing = storage.saveUserOffLoop([record = app_storage::RUser::fromEntity(user)] { return record; });
    co_await std::move(storing);
    logVerifiedSave(storage);
  } catch (const std::exception& e) {
    logSaveFailure(e);
    failure = std::current_exception();
  }
  // Thrown only here, once the handler has logged the failure and been left.
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> UserRepositoryImpl::updateDefaultPhoneNumber(entities::PhoneNumber number) {
  try {
    // Only the fields copied here carry the caller's values; others would keep their defaults, so
    // a new field has to be added to this list.
    PhoneNumber chosen;
    chosen.id = number.id;
    chosen.active = number.active;
    chosen.name = number.name;
    chosen.number = number.number;
    chosen.routingType = number.routingType;
    chosen.routingData = number.routingData;
    chosen.routingLocationName = number.routingLocationName;
    chosen.createdAt = number.createdAt;
    chosen.updatedAt = number.updatedAt;
    chosen.ownershipType = number.ownershipType;
    // The copy keeps the service alive while the request is pending.
    auto service = service_;
    const bool accepted = co_await service->updateDefaultPhoneNumber(chosen);
    if (!accepted) co_return false;
    const QString text = number.number;
    // From here on, false means that the back end has accepted the number but the stored user
    // could not be updated.
    co_return co_await updateUserDefaultPhoneNumber(text);
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("Error updating default phone number: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
}

QCoro::Task<bool> UserRepositoryImpl::updateUserDefaultPhoneNumber(QString number) {
  try {
    std::optional<User> user = local_.getUser();
    if (user) {
      user->defaultOutboundCallerId = number;
      saveUser(*user);
    }
    co_return true;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("Error updating default phone number: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
}

}  // namespace auth
