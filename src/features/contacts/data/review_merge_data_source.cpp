/*
 * Wraps a single contact in a one-element list for the shared upsert and update helpers, and
 * passes a deletion straight on.
 */
#include "features/contacts/data/review_merge_data_source.h"

#include "features/contacts/data/non_crm_writes.h"

namespace contacts {

QCoro::Task<Result<NonCrmValues>> ReviewMergeRemoteDataSourceImpl::addContact(graphql::InputNonCrmCreateContactInput input) {
  std::vector<graphql::InputNonCrmCreateContactInput> one{std::move(input)};
  return upsertContacts(true, std::move(one));
}

QCoro::Task<Result<NonCrmValues>> ReviewMergeRemoteDataSourceImpl::updateContact(graphql::InputNonCrmUpdateContactInput input) {
  std::vector<graphql::InputNonCrmUpdateContactInput> one{std::move(input)};
  // The helper takes the list by value, so its coroutine owns it after this plain function has
  // returned.
  return updateContacts(true, std::move(one));
}

QCoro::Task<Result<bool>> ReviewMergeRemoteDataSourceImpl::deleteContact(QString id) {
  return deleteServiceKeptContact(std::move(id));
}

}  // namespace contacts
