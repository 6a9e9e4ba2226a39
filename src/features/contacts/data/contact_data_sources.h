#pragma once
// The two sides of the contact list's data: the back end's contact pages through the
// contact service and the deletion mutation (remote), and the contacts file (local).

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>
#include <optional>

#include "app_storage/app_storage.h"
#include "core/coro/lifetime.h"
#include "features/contacts/domain/contact_list_stream.h"
#include "features/contacts/domain/result.h"
#include "services/contact_service.h"

namespace contacts {

using services::ContactModel;

// The arguments of a filtered page beside its offset and types.
struct MoreFilters {
  std::optional<QString> query;
  qint64 limit = 50;
  QStringList createdByUserIds;
  QStringList teamIdList;
  QStringList entities;
  bool privateAndSharedOnly = false;
  friend bool operator==(const MoreFilters&, const MoreFilters&) = default;
};

class RemoteDataSource {
 public:
  virtual ~RemoteDataSource() = default;
  // The full synchronisation: up to 10 pages of 50 from offset 0, each delivered as it
  // arrives, then an empty list. A failed page ends the loop (printed).
  virtual ContactListStream::Ptr fetchContactsWithFilters(bool privateAndSharedOnly, qint64 offset) = 0;
  // Contacts created or updated since the times, pages of 20 until an empty one, then
  // an empty list. A failed page ends the loop (logged).
  virtual ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64 limit, QString updatedFrom) = 0;
  // One request: its page (possibly empty) and the end; a failure is printed and the
  // stream ends without a list.
  virtual ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters filters) = 0;
  // The total; a failed request is raised.
  virtual QCoro::Task<qint64> fetchContactCount(bool privateAndSharedOnly) = 0;
  // One search page; a failed request is printed and gives an empty page.
  virtual QCoro::Task<std::vector<ContactModel>> fetchContacts(bool privateAndSharedOnly, qint64 limit, qint64 offset,
                                                               std::optional<QString> query) = 0;
  // A failed request is raised.
  virtual QCoro::Task<Result<bool>> deleteContact(QString id) = 0;
  virtual bool isLoadingMore() const = 0;
  virtual qint64 totalCount() const = 0;
};

class RemoteDataSourceImpl final : public RemoteDataSource {
 public:
  static constexpr qint64 kMaxOffset = 100000;
  static constexpr int kMaxFullSyncRequests = 10;
  static constexpr qint64 kFullSyncPage = 50;
  static constexpr qint64 kPeriodicPage = 20;
  static constexpr qint64 kSearchPage = 20;

  explicit RemoteDataSourceImpl(std::shared_ptr<services::ContactService> service = nullptr);

  ContactListStream::Ptr fetchContactsWithFilters(bool privateAndSharedOnly, qint64 offset) override;
  ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64 limit, QString updatedFrom) override;
  ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters filters) override;
  QCoro::Task<qint64> fetchContactCount(bool privateAndSharedOnly) override;
  QCoro::Task<std::vector<ContactModel>> fetchContacts(bool privateAndSharedOnly, qint64 limit, qint64 offset,
                                                       std::optional<QString> query) override;
  QCoro::Task<Result<bool>> deleteContact(QString id) override;
  bool isLoadingMore() const override { return isLoadingMore_; }
  qint64 totalCount() const override { return totalCount_; }

 private:
  QCoro::Task<> fullSync(ContactListStream::Ptr out);
  QCoro::Task<> periodic(ContactListStream::Ptr out, QString createdFrom, QString updatedFrom);
  QCoro::Task<> morePage(ContactListStream::Ptr out, qint64 offset, QStringList types, MoreFilters filters);

  std::shared_ptr<services::ContactService> service_;
  bool isLoadingMore_ = false;
  qint64 totalCount_ = 0;
  core::Lifetime lifetime_;
};

class LocalDataSource {
 public:
  virtual ~LocalDataSource() = default;
  // The stored contacts in pages of 200, in storage order; nothing for an empty file.
  virtual ContactListStream::Ptr getContacts() = 0;
  virtual std::optional<entities::Contact> firstStoredContact() const = 0;
  // Every object of the contacts file, in one write transaction.
  virtual void deleteAllContacts() = 0;
  // Upserts the list; nothing for an empty one.
  virtual void saveContacts(const ContactList& contacts) = 0;
  // The stored contacts among the ids, in storage order.
  virtual ContactList contactsWithIds(const QStringList& ids) const {
    (void)ids;
    return {};
  }
};

class LocalDataSourceImpl final : public LocalDataSource {
 public:
  static constexpr qint64 kPage = 200;
  static constexpr qint64 kMaxOffset = 100000;

  explicit LocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}
  ContactListStream::Ptr getContacts() override;
  std::optional<entities::Contact> firstStoredContact() const override;
  void deleteAllContacts() override;
  void saveContacts(const ContactList& contacts) override;
  ContactList contactsWithIds(const QStringList& ids) const override;

 private:
  static QCoro::Task<> readPages(ContactListStream::Ptr out, app_storage::AppStorage* storage, core::LifetimeGuard alive);
  app_storage::AppStorage& storage_;
  core::Lifetime lifetime_;
};

}  // namespace contacts
