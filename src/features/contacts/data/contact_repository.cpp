/*
 * Joins the remote and local sources: contacts that come from the back end are passed on to the
 * caller and also saved to the contacts file. Streams get this through storing(), while the search
 * page is saved directly in fetchContacts(). Both can outlast the repository, so they check its
 * alive flag before using the local source.
 */
#include "features/contacts/data/contact_repository.h"

namespace contacts {

ContactListStream::Ptr ContactRepositoryImpl::storing(ContactListStream::Ptr stream) {
  LocalDataSource* local = local_.get();
  std::weak_ptr<bool> alive = alive_;
  // The stream is its own context, so the connection ends with it. Being made before the caller's
  // own connections, this slot runs ahead of them when the list is emitted directly.
  QObject::connect(stream.get(), &ContactListStream::list, stream.get(), [local, alive](const ContactList& list) {
    const auto a = alive.lock();
    // The raw pointer to the local source may be used only while the flag exists and is true. The
    // empty list that closes a synchronisation has nothing to store.
    if (!a || !*a || list.empty()) return;
    local->saveContacts(list);
  });
  return stream;
}

ContactListStream::Ptr ContactRepositoryImpl::fetchContactsWithFilters(bool privateAndSharedOnly, qint64 offset) {
  return storing(remote_->fetchContactsWithFilters(privateAndSharedOnly, offset));
}

ContactListStream::Ptr ContactRepositoryImpl::fetchContactPeriodically(QString createdFrom, qint64,
                                                                       QString updatedFrom) {
  return storing(remote_->fetchContactPeriodically(createdFrom, RemoteDataSourceImpl::kPeriodicPage, updatedFrom));
}

ContactListStream::Ptr ContactRepositoryImpl::fetchContactWithMoreFilters(qint64 offset, QStringList types,
                                                                          MoreFilters filters) {
  return storing(remote_->fetchContactWithMoreFilters(offset, types, filters));
}

QCoro::Task<qint64> ContactRepositoryImpl::fetchContactCount(bool privateAndSharedOnly) {
  return remote_->fetchContactCount(privateAndSharedOnly);
}

QCoro::Task<ContactList> ContactRepositoryImpl::fetchContacts(bool privateAndSharedOnly, qint64 limit, qint64 offset,
                                                              std::optional<QString> query) {
  std::weak_ptr<bool> alive = alive_;
  // Taken before the wait, after which the repository's members may be gone.
  RemoteDataSource* remote = remote_.get();
  LocalDataSource* local = local_.get();
  const std::vector<ContactModel> models = co_await remote->fetchContacts(privateAndSharedOnly, limit, offset, query);
  ContactList page = services::toEntities(models);
  const auto a = alive.lock();
  // When the repository has gone, the caller gets an empty page even though the request succeeded,
  // and nothing is saved.
  if (!a || !*a) co_return ContactList{};
  if (!page.empty()) local->saveContacts(page);
  co_return page;
}

QCoro::Task<Result<bool>> ContactRepositoryImpl::deleteContact(QString id) { return remote_->deleteContact(id); }

std::shared_ptr<ContactRepository> makeContactRepository(app_storage::AppStorage& storage) {
  return std::make_shared<ContactRepositoryImpl>(std::make_unique<RemoteDataSourceImpl>(),
                                                 std::make_unique<LocalDataSourceImpl>(storage));
}

}  // namespace contacts
