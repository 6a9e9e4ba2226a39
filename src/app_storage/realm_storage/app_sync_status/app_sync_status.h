#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class AppSyncStatus {
 public:
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createAppSyncStatusDatabase(QString applicationSupportPath);
};

class AppSyncOffset {
 public:
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createAppSyncOffsetDatabase(QString applicationSupportPath);
};

// The failure line of the openers that print the error text alone.
void printErrorAlone(const QString& error);

}  // namespace app_storage
