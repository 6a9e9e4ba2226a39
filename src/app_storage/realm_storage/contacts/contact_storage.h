#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class ContactStorage {
 public:
  // The record classes of "kq_contacts.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name);
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createContactDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
