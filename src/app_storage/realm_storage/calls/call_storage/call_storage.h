#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class CallStorage {
 public:
  // The record classes of "kq_calls.realm", in declaration order.
  static object_db::SchemaList classes();
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createCallDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
