/*
 * Fetches one contact by id and writes it over the stored record, reporting success as a bool.
 * Fetch and store errors are logged separately and become false instead of reaching the caller.
 */
#include "features/contacts/domain/contact_refetch.h"

#include "app_storage/app_storage.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "loggers/app_logger.h"
#include "services/contact_service.h"

namespace contacts {

namespace {
QCoro::Task<std::optional<entities::Contact>> serviceFetch(QString id) {
  services::ContactService service;
  const std::optional<services::ContactModel> model = co_await service.getContactByContactId(id);
  if (!model) co_return std::nullopt;
  co_return model->toEntity();
}
}  // namespace

QCoro::Task<bool> refetchAndStoreContact(QString id, app_storage::AppStorage& storage, ContactFetch fetch) {
  // An empty function selects the service; passing another one replaces the network access.
  if (!fetch) fetch = serviceFetch;
  std::optional<entities::Contact> contact;
  try {
    contact = co_await fetch(id);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Contacts: the edited contact could not be fetched again: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
  // Not found counts as failure but is not logged, and the stored record is not removed.
  if (!contact) co_return false;
  try {
    // Written only once the whole contact has arrived.
    storage.saveContacts({storage::toRContact(*contact)});
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Contacts: the edited contact could not be stored: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
  co_return true;
}

}  // namespace contacts
