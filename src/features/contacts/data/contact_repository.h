#pragma once
// The contact list's repository: the back end's pages handed on as contacts and
// written into the contacts file as they arrive, the file read back in pages, the
// count, the search page and the deletion.

#include <memory>

#include "features/contacts/data/contact_data_sources.h"

namespace contacts {

class ContactRepository {
 public:
  virtual ~ContactRepository() = default;
  virtual ContactListStream::Ptr getContacts() = 0;
  virtual ContactListStream::Ptr fetchContactsWithFilters(bool privateAndSharedOnly, qint64 offset) = 0;
  virtual ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64 limit, QString updatedFrom) = 0;
  virtual ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters filters) = 0;
  virtual QCoro::Task<qint64> fetchContactCount(bool privateAndSharedOnly) = 0;
  virtual QCoro::Task<ContactList> fetchContacts(bool privateAndSharedOnly, qint64 limit, qint64 offset,
                                                 std::optional<QString> query) = 0;
  virtual QCoro::Task<Result<bool>> deleteContact(QString id) = 0;
  virtual void saveContacts(const ContactList& contacts) = 0;
  // The stored contacts among the ids.
  virtual ContactList storedContacts(const QStringList& ids) const {
    (void)ids;
    return {};
  }
  virtual bool isLoadingMore() const = 0;
  // The cache as the initial synchronisation inspects it.
  virtual std::optional<entities::Contact> firstStoredContact() const = 0;
  virtual void deleteAllStoredContacts() = 0;
};

class ContactRepositoryImpl final : public ContactRepository {
 public:
  ContactRepositoryImpl(std::unique_ptr<RemoteDataSource> remote, std::unique_ptr<LocalDataSource> local)
      : remote_(std::move(remote)), local_(std::move(local)) {}

  ContactListStream::Ptr getContacts() override { return local_->getContacts(); }
  ContactListStream::Ptr fetchContactsWithFilters(bool privateAndSharedOnly, qint64 offset) override;
  ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64 limit, QString updatedFrom) override;
  ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters filters) override;
  QCoro::Task<qint64> fetchContactCount(bool privateAndSharedOnly) override;
  QCoro::Task<ContactList> fetchContacts(bool privateAndSharedOnly, qint64 limit, qint64 offset,
                                         std::optional<QString> query) override;
  QCoro::Task<Result<bool>> deleteContact(QString id) override;
  void saveContacts(const ContactList& contacts) override { local_->saveContacts(contacts); }
  ContactList storedContacts(const QStringList& ids) const override { return local_->contactsWithIds(ids); }
  bool isLoadingMore() const override { return remote_->isLoadingMore(); }
  std::optional<entities::Contact> firstStoredContact() const override { return local_->firstStoredContact(); }
  void deleteAllStoredContacts() override { local_->deleteAllContacts(); }

  RemoteDataSource& remote() { return *remote_; }

 private:
  // Every non-empty list of the stream is stored as it passes, beside whoever else listens.
  ContactListStream::Ptr storing(ContactListStream::Ptr stream);

  std::unique_ptr<RemoteDataSource> remote_;
  std::unique_ptr<LocalDataSource> local_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~ContactRepositoryImpl() override { *alive_ = false; }
};

// A repository over the contact service and the given storage.
std::shared_ptr<ContactRepository> makeContactRepository(app_storage::AppStorage& storage);

}  // namespace contacts
