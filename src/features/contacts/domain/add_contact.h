#pragma once
// The contact form's writes: a new service-kept contact or a change of one, each sent
// with allowPartialMatchContact false so the service names similar contacts instead of
// storing beside them. The use case hands its arguments unchanged to the repository,
// which hands them to the remote data source; a request that fails outright is raised
// to the form's holder.

#include <QCoro/QCoroTask>
#include <memory>

#include "features/contacts/domain/non_crm_result_value.h"
#include "features/contacts/domain/result.h"
#include "graphql/schema_types.h"

namespace non_crm_contact {

using contacts::NonCrmValues;
using contacts::Result;

class ContactRepository {
 public:
  virtual ~ContactRepository() = default;
  virtual QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input,
                                                       bool localContactsOnly) = 0;
  virtual QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input,
                                                          bool localContactsOnly) = 0;
};

class AddContactUseCase {
 public:
  explicit AddContactUseCase(std::shared_ptr<ContactRepository> repository) : repository_(std::move(repository)) {}
  // The chain over the back end (a new data source and repository).
  static std::shared_ptr<AddContactUseCase> overBackEnd();

  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input, bool localContactsOnly) {
    return repository_->addContact(std::move(input), localContactsOnly);
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input, bool localContactsOnly) {
    return repository_->updateContact(std::move(input), localContactsOnly);
  }

 private:
  std::shared_ptr<ContactRepository> repository_;
};

}  // namespace non_crm_contact
