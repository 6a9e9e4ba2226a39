#pragma once
// The writes of the duplicate review and the contact merge. Unlike the contact form,
// they let the service save a contact although similar ones exist.

#include <QCoro/QCoroTask>

#include "features/contacts/domain/non_crm_result_value.h"
#include "features/contacts/domain/result.h"
#include "graphql/schema_types.h"

namespace contacts {

class ReviewMergeRepository {
 public:
  virtual ~ReviewMergeRepository() = default;
  virtual QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) = 0;
  virtual QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) = 0;
  virtual QCoro::Task<Result<bool>> deleteContact(QString id) = 0;
};

}  // namespace contacts
