/*
 * Sends a batch of new contacts as one bulk import mutation and turns the reply into a Result. The
 * list is moved from use case to repository to remote data source, and only the last of them does
 * any work. Nothing is caught on the way, so an exception reaches whoever awaits the use case.
 */
#include "features/contacts/data/import_contacts_chain.h"

#include "features/contacts/data/non_crm_writes.h"
#include "graphql/operations.h"

#include "core/coro/on_pool.h"

#include <QThreadPool>

namespace contacts {

QCoro::Task<Result<NonCrmValues>> ImportContactRemoteDataSourceImpl::importContacts(
    std::vector<graphql::InputNonCrmCreateContactInput> inputs) {
  std::optional<graphql::InputNonCrmBulkImportContactsInput> input(
      std::in_place, graphql::InputNonCrmBulkImportContactsInput::Args{.contacts = std::move(inputs)});
  graphql::MutationNonCrmUpsertContactResult reply = co_await graphql::Mutation::nonCrmBulkImportContact(std::move(input));
  // The envelope of a bulk import can list thousands of duplicates: it is turned into the
  // outcome, and freed, off the event loop.
  auto outcome = [reply = std::move(reply)] { return resultOf(reply, contactCreatedText()); };
  co_return co_await core::onPool<Result<NonCrmValues>>(QThreadPool::globalInstance(), std::move(outcome));
}

QCoro::Task<Result<NonCrmValues>> ImportContactsRepositoryImpl::importContact(
    std::vector<graphql::InputNonCrmCreateContactInput> inputs) {
  // The frame holds only a bare this pointer; the copy keeps the data source alive through the
  // await, even if this repository is destroyed meanwhile.
  const auto remote = remote_;
  co_return co_await remote->importContacts(std::move(inputs));
}

QCoro::Task<Result<NonCrmValues>> ImportContactsUseCase::importContact(std::vector<graphql::InputNonCrmCreateContactInput> inputs) {
  const auto repository = repository_;
  co_return co_await repository->importContact(std::move(inputs));
}

}  // namespace contacts
