#pragma once
// The bulk sharing's data layer: the use case over the repository over the remote data
// source, which sends nonCrmUpdateContact with partial matches allowed and turns its
// envelope into the outcome by the one rule of the service-kept contacts' writes.

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

#include "features/contacts/domain/non_crm_result_value.h"
#include "features/contacts/domain/result.h"
#include "graphql/schema_types.h"

namespace contacts {

class ShareContactsRemoteDataSource {
 public:
  virtual ~ShareContactsRemoteDataSource() = default;
  virtual QCoro::Task<Result<NonCrmValues>> shareContacts(std::vector<graphql::InputNonCrmUpdateContactInput> inputs) = 0;
};

class ShareContactRemoteDataSourceImpl : public ShareContactsRemoteDataSource {
 public:
  QCoro::Task<Result<NonCrmValues>> shareContacts(std::vector<graphql::InputNonCrmUpdateContactInput> inputs) override;
};

class SharedContactRepository {
 public:
  virtual ~SharedContactRepository() = default;
  virtual QCoro::Task<Result<NonCrmValues>> shareContacts(std::vector<graphql::InputNonCrmUpdateContactInput> inputs) = 0;
};

class ShareContactsRepositoryImpl : public SharedContactRepository {
 public:
  explicit ShareContactsRepositoryImpl(std::shared_ptr<ShareContactsRemoteDataSource> remote) : remote_(std::move(remote)) {}
  QCoro::Task<Result<NonCrmValues>> shareContacts(std::vector<graphql::InputNonCrmUpdateContactInput> inputs) override;

 private:
  std::shared_ptr<ShareContactsRemoteDataSource> remote_;
};

class ShareContactsUseCase {
 public:
  explicit ShareContactsUseCase(std::shared_ptr<SharedContactRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<NonCrmValues>> shareContact(std::vector<graphql::InputNonCrmUpdateContactInput> inputs);

 private:
  std::shared_ptr<SharedContactRepository> repository_;
};

}  // namespace contacts
