/*
 * Describes the two user database files and opens them. For each file a spec function joins the
 * file name, the class list, the schema version and an error printer, and a create function passes
 * that spec with the folder to openDatabaseFile. The files have separate class lists and version
 * numbers, so the layout of one can change without the other.
 */
#include "app_storage/realm_storage/users/user_storage.h"

#include "app_storage/realm_storage/users/models/r_user.h"
#include "app_storage/realm_storage/users/models/r_user_phone_numbers.h"
#include "app_storage/storage_console.h"

namespace app_storage {

// A record class and the classes it links to belong here together, as RUserSettings does with its
// six permission classes. findClass searches this same list.
object_db::SchemaList UserStorage::classes() {
  return {&RUser::schema(),
          &RImage::schema(),
          &r_user::RPhoneNumber::schema(),
          &RSipCredentials::schema(),
          &RCredentials::schema(),
          &RUserSettings::schema(),
          &RUserPermissionCallPreferences::schema(),
          &r_user::RTeam::schema(),
          &RUserPermissionVoicemail::schema(),
          &RUserPermissionSetting::schema(),
          &RUserPermissionAlwaysForward::schema(),
          &RUserPermissionForward::schema(),
          &RUserPermissionVoicemailDrop::schema(),
          &RProduct::schema(),
          &RAllowance::schema(),
          &RNationalAllowance::schema(),
          &RInternationalAllowance::schema()};
}

// This RPhoneNumber is a different class from the r_user one in the list above; only the namespace
// tells them apart.
object_db::SchemaList UserStorage::phoneNumberClasses() {
  return {&RUserPhoneNumbers::schema(), &r_user_phone_numbers::RPhoneNumber::schema()};
}

// The list is a temporary, but its entries point to the classes' own schemas, so the returned
// pointer does not depend on the list.
const object_db::ClassSchema* UserStorage::findClass(const QString& name) {
  for (const auto* c : classes())
    if (c->name() == name) return c;
  return nullptr;
}

DatabaseFileSpec UserStorage::spec(std::shared_ptr<const object_db::FieldCipher> cipher) {
  DatabaseFileSpec s = makeSpec(QStringLiteral("kq_user.realm"), classes, kSchemaVersion, [](const QString& e) {
    console::print(QStringLiteral("Error creating user database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  });
  // makeSpec takes no cipher, so it is added afterwards; phoneNumbersSpec leaves the member as
  // makeSpec set it.
  s.cipher = std::move(cipher);
  return s;
}

DatabaseFileSpec UserStorage::phoneNumbersSpec() {
  return makeSpec(QStringLiteral("kq_user_phone_numbers.realm"), phoneNumberClasses, kPhoneNumbersSchemaVersion, [](const QString& e) {
    console::print(QStringLiteral("Error creating user phone numbers database: ") + e);
    console::print(QStringLiteral("Stack trace: ") + console::stackTrace());
  });
}

// The arguments are taken by value because a coroutine can outlast its caller's variables; its
// frame keeps its own copies.
QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserDatabase(
    QString applicationSupportPath, std::shared_ptr<const object_db::FieldCipher> cipher) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec(std::move(cipher)));
}

QCoro::Task<std::shared_ptr<object_db::Database>> UserStorage::createUserPhoneNumbersDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, phoneNumbersSpec());
}

}  // namespace app_storage
