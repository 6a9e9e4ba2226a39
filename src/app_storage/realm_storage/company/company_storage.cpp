#include "app_storage/realm_storage/company/company_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec CompanyStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_company.realm");
  s.classes = classes;
  s.schemaVersion = 0;
  s.compaction = Compaction::Always;
  s.preparation = Preparation::None;
  s.reportsCompaction = false;
  s.reportFailure = printErrorAlone;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> CompanyStorage::createCompanyDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
