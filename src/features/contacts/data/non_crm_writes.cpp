/*
 * Sends the create, update and delete mutations of the service-kept contacts and reduces each
 * reply to a Result. The create and update wrap their whole list in one input, so a single outcome
 * stands for all the contacts in it; resultOf picks success or failure and takes the failure text
 * from failureMessage. Exceptions are left to the awaiting caller.
 */
#include "features/contacts/data/non_crm_writes.h"

#include "graphql/operation.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace contacts {

QString failureMessage(const std::optional<std::vector<graphql::ResultError>>& errors) {
  if (!errors) return QString();
  // Must come before front(), which is undefined on an empty vector.
  if (errors->empty()) return QStringLiteral("Failed");
  return errors->front().message;
}

Result<NonCrmValues> resultOf(const graphql::MutationNonCrmUpsertContactResult& envelope, const QString& successText) {
  // Both are required: success without a value still ends as a Failure, and its text is empty if
  // the reply has no error list either. The value is converted by way of its Json form.
  if (envelope.success && envelope.value) {
    return Result<NonCrmValues>::success(NonCrmValues::fromJson(envelope.value->toJson()), successText);
  }
  return Result<NonCrmValues>::failure(failureMessage(envelope.errors));
}

Result<bool> resultOf(const graphql::MutationNonCrmDeleteContactResult& envelope) {
  // The flag alone decides here, as a deletion has no written value to hand back.
  if (envelope.success) return Result<bool>::success(true, QStringLiteral("Contact deleted successfully"));
  return Result<bool>::failure(failureMessage(envelope.errors));
}

QCoro::Task<Result<NonCrmValues>> upsertContacts(bool allowPartialMatchContact,
                                                 std::vector<graphql::InputNonCrmCreateContactInput> contacts) {
  const std::optional<graphql::InputNonCrmUpsertContactInput> input(
      std::in_place, graphql::InputNonCrmUpsertContactInput::Args{allowPartialMatchContact, std::move(contacts)});
  const graphql::MutationNonCrmUpsertContactResult reply = co_await graphql::Mutation::nonCrmUpsertContact(input);
  co_return resultOf(reply, contactCreatedText());
}

QCoro::Task<Result<NonCrmValues>> updateContacts(bool allowPartialMatchContact,
                                                 std::vector<graphql::InputNonCrmUpdateContactInput> contacts) {
  const std::optional<graphql::InputNonCrmUpdateContactsInput> input(
      std::in_place, graphql::InputNonCrmUpdateContactsInput::Args{allowPartialMatchContact, std::move(contacts)});
  const graphql::MutationNonCrmUpsertContactResult reply = co_await graphql::Mutation::nonCrmUpdateContact(input);
  co_return resultOf(reply, contactCreatedText());
}

QCoro::Task<Result<bool>> deleteServiceKeptContact(QString id) {
  graphql::InputNonCrmDeleteContactInput::Args args;
  args.id = id;
  const std::optional<graphql::InputNonCrmDeleteContactInput> input(std::in_place, args);
  const auto options = services::withPolicy<graphql::CustomMutationOptions<graphql::MutationNonCrmDeleteContactResult>>(
      graphql::FetchPolicy::networkOnly);
  // Static, so the selection text is parsed on the first deletion only; the copy below gives each
  // call its own tree, kept in the coroutine frame during the request.
  static const Json selection = graphql::operation::selectionTree("success errors { code message details }");
  const Json fields = selection;
  const graphql::MutationNonCrmDeleteContactResult reply =
      co_await graphql::Mutation::nonCrmDeleteContact(input, fields, options);
  co_return resultOf(reply);
}

}  // namespace contacts
