#include "app_storage/realm_storage/company/company_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"

namespace app_storage {

DatabaseFileSpec CompanyStorage::spec() {
  return makeSpec(QStringLiteral("kq_company.realm"), classes, 0, printErrorAlone);
}

QCoro::Task<std::shared_ptr<object_db::Database>> CompanyStorage::createCompanyDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
