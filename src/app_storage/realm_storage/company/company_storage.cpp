/*
 * Describes the company database file and opens it, with createCompanyDatabase() passing the
 * result of spec() to openDatabaseFile(). The class list serves both the spec and the lookup by
 * name.
 */
#include "app_storage/realm_storage/company/company_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/company/models/r_company.h"

namespace app_storage {

// Holds the company, its settings and the record classes the settings link; a new linked class
// must be added here for findClass() to find it.
object_db::SchemaList CompanyStorage::classes() {
  return {&RCompany::schema(),           &RSettings::schema(),           &RCompanySetting::schema(),
          &RCompanySettingAlwaysForward::schema(), &RCompanySettingForward::schema(), &RSoundNotifications::schema(),
          &REmailNotifications::schema()};
}

const object_db::ClassSchema* CompanyStorage::findClass(const QString& name) {
  // The result points to the schema itself, not into this temporary list.
  for (const auto* c : classes())
    if (c->name() == name) return c;
  return nullptr;
}

DatabaseFileSpec CompanyStorage::spec() {
  return makeSpec(QStringLiteral("kq_company.realm"), classes, kSchemaVersion, printErrorAlone);
}

QCoro::Task<std::shared_ptr<object_db::Database>> CompanyStorage::createCompanyDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
