#pragma once
// The four use cases of the contact list, each over a repository of its own (the
// loading flag and the total live in the repository's remote side, so the sync use
// case's flag tells only of its own fetches).

#include <memory>

#include "features/contacts/data/contact_repository.h"

namespace contacts {

class ContactGetUseCase {
 public:
  explicit ContactGetUseCase(std::shared_ptr<ContactRepository> repository) : repository_(std::move(repository)) {}
  ContactListStream::Ptr execute() { return repository_->getContacts(); }
  ContactRepository& repository() { return *repository_; }

 private:
  std::shared_ptr<ContactRepository> repository_;
};

class ContactFetchUseCase {
 public:
  static constexpr qint64 kPage = 20;
  explicit ContactFetchUseCase(std::shared_ptr<ContactRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<ContactList> fetchContacts(bool privateAndSharedOnly, QString query, qint64 offset = 0) {
    return repository_->fetchContacts(privateAndSharedOnly, kPage, offset, query);
  }
  ContactRepository& repository() { return *repository_; }

 private:
  std::shared_ptr<ContactRepository> repository_;
};

class ContactDeleteUseCase {
 public:
  explicit ContactDeleteUseCase(std::shared_ptr<ContactRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<bool>> deleteContact(QString id) { return repository_->deleteContact(id); }
  ContactRepository& repository() { return *repository_; }

 private:
  std::shared_ptr<ContactRepository> repository_;
};

class ContactSyncUseCase {
 public:
  explicit ContactSyncUseCase(std::shared_ptr<ContactRepository> repository) : repository_(std::move(repository)) {}

  // The first synchronisation of the cache. When the cache already holds the kind of
  // contacts the user may see (its first contact is service-kept exactly when
  // `privateAndSharedOnly`), one empty list and nothing fetched; otherwise the cache is
  // emptied first. With CRM access the full synchronisation, without it one page of
  // the service-kept contacts.
  ContactListStream::Ptr initialFetchContacts(bool privateAndSharedOnly);
  ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, QString updatedFrom) {
    return repository_->fetchContactPeriodically(createdFrom, RemoteDataSourceImpl::kPeriodicPage, updatedFrom);
  }
  ContactListStream::Ptr fetchContactWithMoreFilters(bool privateAndSharedOnly, qint64 offset, MoreFilters filters = {},
                                                     QStringList types = {}) {
    filters.privateAndSharedOnly = privateAndSharedOnly;
    return repository_->fetchContactWithMoreFilters(offset, types, filters);
  }
  QCoro::Task<qint64> fetchContactCount(bool privateAndSharedOnly) {
    return repository_->fetchContactCount(privateAndSharedOnly);
  }
  bool isContactsLoadingMore() const { return repository_->isLoadingMore(); }
  ContactRepository& repository() { return *repository_; }

  // Whether a stored contact is one the service keeps ("Private" or "Shared", any case).
  static bool isServiceKept(const entities::Contact& contact);

 private:
  std::shared_ptr<ContactRepository> repository_;
};

}  // namespace contacts
