#pragma once
// The service-kept ("Private" and "Shared") contacts of the contact form and the
// add-to-existing sheet: the pages the sheet lists (a use case over a repository over a
// remote data source over the contact service, 50 at a time) and the form's create and
// update writes. Nothing is caught here: a failed request reaches the holder that asked.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

#include "entities/contact.h"
#include "features/contacts/domain/add_contact.h"
#include "services/contact_service.h"

namespace non_crm_contact {

class ContactRemoteDataSource {
 public:
  virtual ~ContactRemoteDataSource() = default;
  virtual QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                                  QStringList teamIds, QString text,
                                                                                  qint64 offset) = 0;
  virtual QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input,
                                                       bool localContactsOnly) = 0;
  virtual QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input,
                                                          bool localContactsOnly) = 0;
};

class ContactRemoteDataSourceImpl final : public ContactRemoteDataSource {
 public:
  static constexpr qint64 kPage = 50;
  explicit ContactRemoteDataSourceImpl(std::shared_ptr<services::ContactService> service = nullptr);
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                          QStringList teamIds, QString text,
                                                                          qint64 offset) override;
  // nonCrmUpsertContact with the one contact.
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input,
                                               bool localContactsOnly) override;
  // nonCrmUpdateContact with the one contact; for a user without CRM access the input
  // goes without the creator's and updater's names.
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input,
                                                  bool localContactsOnly) override;
  // The update input as a user without CRM access sends it.
  static graphql::InputNonCrmUpdateContactInput localOnly(const graphql::InputNonCrmUpdateContactInput& input);

 private:
  std::shared_ptr<services::ContactService> service_;
};

class ContactRepositoryImpl final : public ContactRepository {
 public:
  explicit ContactRepositoryImpl(std::shared_ptr<ContactRemoteDataSource> remote = nullptr);
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList createdByUserIds,
                                                                          QStringList teamIds, QString text,
                                                                          qint64 offset) {
    return remote_->fetchPrivateOrSharedContacts(std::move(createdByUserIds), std::move(teamIds), std::move(text), offset);
  }
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input,
                                               bool localContactsOnly) override {
    return remote_->addContact(std::move(input), localContactsOnly);
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input,
                                                  bool localContactsOnly) override {
    return remote_->updateContact(std::move(input), localContactsOnly);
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
