#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class TeammateStorage {
 public:
  // The record classes of "kq_teammates.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name) { return findIn(classes(), name); }
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createTeammateDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
