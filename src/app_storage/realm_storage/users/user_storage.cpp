#include "app_storage/realm_storage/users/user_storage.h"

#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec UserStorage::spec(std::shared_ptr<const object_db::FieldCipher> cipher) {
  DatabaseFileSpec s = makeSpec(QStringLiteral("kq_user.realm"), classes, 3, [](const QString& e) {
    console::print(QStringLiteral("Error creating user database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  });
  s.cipher = std::move(cipher);
  return s;
}

DatabaseFileSpec UserStorage::phoneNumbersSpec() {
  return makeSpec(QStringLiteral("kq_user_phone_numbers.realm"), phoneNumberClasses, 1, [](const QString& e) {
    console::print(QStringLiteral("Error creating user phone numbers database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  });
}

QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserDatabase(
    QString applicationSupportPath, std::shared_ptr<const object_db::FieldCipher> cipher) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec(std::move(cipher)));
}

QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserPhoneNumbersDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, phoneNumbersSpec());
}

}  // namespace app_storage
