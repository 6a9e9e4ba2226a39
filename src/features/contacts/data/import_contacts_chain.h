#pragma once
// The import's data layer: the use case over the repository over the remote data
// source, which sends nonCrmBulkImportContact and turns its envelope into the outcome
// by the one rule of the service-kept contacts' writes.

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

#include "features/contacts/domain/non_crm_result_value.h"
#include "features/contacts/domain/result.h"
#include "graphql/schema_types.h"

namespace contacts {

class ImportContactsRemoteDataSource {
 public:
  virtual ~ImportContactsRemoteDataSource() = default;
  // A request that fails outright throws.
  virtual QCoro::Task<Result<NonCrmValues>> importContacts(std::vector<graphql::InputNonCrmCreateContactInput> inputs) = 0;
};

class ImportContactRemoteDataSourceImpl : public ImportContactsRemoteDataSource {
 public:
  QCoro::Task<Result<NonCrmValues>> importContacts(std::vector<graphql::InputNonCrmCreateContactInput> inputs) override;
};

class ImportContactRepository {
 public:
  virtual ~ImportContactRepository() = default;
  virtual QCoro::Task<Result<NonCrmValues>> importContact(std::vector<graphql::InputNonCrmCreateContactInput> inputs) = 0;
};

class ImportContactsRepositoryImpl : public ImportContactRepository {
 public:
  explicit ImportContactsRepositoryImpl(std::shared_ptr<ImportContactsRemoteDataSource> remote) : remote_(std::move(remote)) {}
  QCoro::Task<Result<NonCrmValues>> importContact(std::vector<graphql::InputNonCrmCreateContactInput> inputs) override;

 private:
  std::shared_ptr<ImportContactsRemoteDataSource> remote_;
};

class ImportContactsUseCase {
 public:
  explicit ImportContactsUseCase(std::shared_ptr<ImportContactRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<NonCrmValues>> importContact(std::vector<graphql::InputNonCrmCreateContactInput> inputs);

 private:
  std::shared_ptr<ImportContactRepository> repository_;
};

}  // namespace contacts
