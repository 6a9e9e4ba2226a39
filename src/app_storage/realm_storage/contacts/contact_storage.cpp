/*
 * Names the record classes of the contact file and how it is opened; findClass searches the same
 * list the opener puts in its config, so a class left out of it is neither stored nor found.
 */
#include "app_storage/realm_storage/contacts/contact_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/contacts/models/r_contact.h"

namespace app_storage {

object_db::SchemaList ContactStorage::classes() {
  return {&RContact::schema(), &RNonCrmPhonesTypes::schema(), &RNonCrmAddressType::schema()};
}

const object_db::ClassSchema* ContactStorage::findClass(const QString& name) {
  for (const auto* c : classes())
    if (c->name() == name) return c;
  return nullptr;
}

DatabaseFileSpec ContactStorage::spec() {
  // Compaction keeps makeSpec's default, so every opening compacts the file first.
  DatabaseFileSpec s = makeSpec(QStringLiteral("kq_contacts.realm"), classes, 0, printErrorAlone);
  s.reportsCompaction = true;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> ContactStorage::createContactDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
