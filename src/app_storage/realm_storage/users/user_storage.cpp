#include "app_storage/realm_storage/users/user_storage.h"

#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec UserStorage::spec(std::shared_ptr<const object_db::FieldCipher> cipher) {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_user.realm");
  s.classes = classes;
  s.schemaVersion = 3;
  s.cipher = std::move(cipher);
  s.reportFailure = [](const QString& e) {
    console::print(QStringLiteral("Error creating user database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  };
  return s;
}

DatabaseFileSpec UserStorage::phoneNumbersSpec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_user_phone_numbers.realm");
  s.classes = phoneNumberClasses;
  s.schemaVersion = 1;
  s.reportFailure = [](const QString& e) {
    console::print(QStringLiteral("Error creating user phone numbers database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  };
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserDatabase(
    QString applicationSupportPath, std::shared_ptr<const object_db::FieldCipher> cipher) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec(std::move(cipher)));
}

QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserPhoneNumbersDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, phoneNumbersSpec());
}

}  // namespace app_storage
