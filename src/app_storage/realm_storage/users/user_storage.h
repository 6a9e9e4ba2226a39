#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class UserStorage {
 public:
  // The record classes of "kq_user.realm" and "kq_user_phone_numbers.realm".
  static object_db::SchemaList classes();
  static object_db::SchemaList phoneNumberClasses();
  // A class of the user file by its stored name; none for another name.
  static const object_db::ClassSchema* findClass(const QString& name);
  static const object_db::ClassSchema* findPhoneNumberClass(const QString& name) {
    return findIn(phoneNumberClasses(), name);
  }
  // Raised from 1 when the number record took its full layout.
  static constexpr quint64 kPhoneNumbersSchemaVersion = 2;
  // Raised from 3 when the stored user took its full layout.
  static constexpr quint64 kSchemaVersion = 4;
  // The user file's passwords are sealed under `cipher`; without one they are not stored.
  static DatabaseFileSpec spec(std::shared_ptr<const object_db::FieldCipher> cipher);
  static DatabaseFileSpec phoneNumbersSpec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createUserDatabase(
      QString applicationSupportPath, std::shared_ptr<const object_db::FieldCipher> cipher);
  static QCoro::Task<std::shared_ptr<object_db::Database>> createUserPhoneNumbersDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
