/*
 * Sends a batch of contact updates as one request, moved from use case through repository to
 * remote data source.
 */
#include "features/contacts/data/share_contacts_chain.h"

#include "features/contacts/data/non_crm_writes.h"

namespace contacts {

QCoro::Task<Result<NonCrmValues>> ShareContactRemoteDataSourceImpl::shareContacts(
    std::vector<graphql::InputNonCrmUpdateContactInput> inputs) {
  co_return co_await updateContacts(true, std::move(inputs));
}

QCoro::Task<Result<NonCrmValues>> ShareContactsRepositoryImpl::shareContacts(
    std::vector<graphql::InputNonCrmUpdateContactInput> inputs) {
  // The copy keeps the data source alive through the await, even if this repository is destroyed
  // first.
  const auto remote = remote_;
  co_return co_await remote->shareContacts(std::move(inputs));
}

QCoro::Task<Result<NonCrmValues>> ShareContactsUseCase::shareContact(std::vector<graphql::InputNonCrmUpdateContactInput> inputs) {
  const auto repository = repository_;
  co_return co_await repository->shareContacts(std::move(inputs));
}

}  // namespace contacts
