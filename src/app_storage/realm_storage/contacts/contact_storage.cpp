#include "app_storage/realm_storage/contacts/contact_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"

namespace app_storage {

DatabaseFileSpec ContactStorage::spec() {
  DatabaseFileSpec s = makeSpec(QStringLiteral("kq_contacts.realm"), classes, 0, printErrorAlone);
  s.reportsCompaction = true;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> ContactStorage::createContactDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
