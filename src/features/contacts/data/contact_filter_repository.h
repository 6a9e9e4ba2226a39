#pragma once
// The CRM entity names the contact filter offers: the back end's list for a user with
// CRM access, "Local" alone for any other user (the query is sent either way).

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

namespace contacts {

class ContactFilterRemoteDataSource {
 public:
  virtual ~ContactFilterRemoteDataSource() = default;
  virtual QCoro::Task<QStringList> getEntity(bool crmAccess) = 0;
};

class ContactFilterRemoteDataSourceImpl final : public ContactFilterRemoteDataSource {
 public:
  // The names in the order received, absent entries dropped; no answer or no list: none.
  // A failed request is raised.
  QCoro::Task<QStringList> getEntity(bool crmAccess) override;
};

class ContactFilterRepositoryImpl {
 public:
  explicit ContactFilterRepositoryImpl(std::shared_ptr<ContactFilterRemoteDataSource> remote)
      : remote_(std::move(remote)) {}
  QCoro::Task<QStringList> getEntity(bool crmAccess) { return remote_->getEntity(crmAccess); }

 private:
  std::shared_ptr<ContactFilterRemoteDataSource> remote_;
};

class ContactFilterUseCases {
 public:
  explicit ContactFilterUseCases(std::shared_ptr<ContactFilterRepositoryImpl> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<QStringList> execute(bool crmAccess) { return repository_->getEntity(crmAccess); }

 private:
  std::shared_ptr<ContactFilterRepositoryImpl> repository_;
};

}  // namespace contacts
