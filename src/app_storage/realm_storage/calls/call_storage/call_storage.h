#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class CallStorage {
 public:
  // The record classes of "kq_calls.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name) { return findIn(classes(), name); }
  // Raised from 1 when the call record took its full layout.
  static constexpr quint64 kSchemaVersion = 2;
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createCallDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
