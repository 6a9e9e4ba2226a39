#pragma once
// The pages of service-kept ("Private" and "Shared") contacts the add-to-existing sheet
// lists: a use case over a repository over a remote data source over the contact
// service, 50 at a time. Nothing is caught here: a failed request reaches the holder
// that asked.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

#include "entities/contact.h"
#include "services/contact_service.h"

namespace non_crm_contact {

class ContactRemoteDataSource {
 public:
  virtual ~ContactRemoteDataSource() = default;
  virtual QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                                  QStringList teamIds, QString text,
                                                                                  qint64 offset) = 0;
};

class ContactRemoteDataSourceImpl final : public ContactRemoteDataSource {
 public:
  static constexpr qint64 kPage = 50;
  explicit ContactRemoteDataSourceImpl(std::shared_ptr<services::ContactService> service = nullptr);
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                          QStringList teamIds, QString text,
                                                                          qint64 offset) override;

 private:
  std::shared_ptr<services::ContactService> service_;
};

class ContactRepositoryImpl {
 public:
  explicit ContactRepositoryImpl(std::shared_ptr<ContactRemoteDataSource> remote = nullptr);
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                          QStringList teamIds, QString text,
                                                                          qint64 offset) {
    return remote_->fetchPrivateOrSharedContacts(std::move(createdByUserIds), std::move(teamIds), std::move(text), offset);
  }

 private:
  std::shared_ptr<ContactRemoteDataSource> remote_;
};

class NonCrmContactFetchUseCase {
 public:
  explicit NonCrmContactFetchUseCase(std::shared_ptr<ContactRepositoryImpl> repository = nullptr)
      : repository_(repository ? std::move(repository) : std::make_shared<ContactRepositoryImpl>()) {}
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                          QStringList teamIds, QString text = {},
                                                                          qint64 offset = 0) {
    return repository_->fetchPrivateOrSharedContacts(std::move(createdByUserIds), std::move(teamIds), std::move(text),
                                                     offset);
  }

 private:
  std::shared_ptr<ContactRepositoryImpl> repository_;
};

}  // namespace non_crm_contact
