#pragma once
// The writes of the service-kept contacts and the one rule that turns a mutation's
// reply envelope into the feature's outcome: a Success with the written values when the
// back end says so and sends them, otherwise a Failure with the first error's message
// (an empty text without an error list, "Failed" for an empty one). A request that
// fails outright is raised to the caller unchanged.

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

#include "features/contacts/domain/non_crm_result_value.h"
#include "features/contacts/domain/result.h"
#include "graphql/schema_types.h"

namespace contacts {

// The success text of the create, update, bulk import and bulk share writes.
inline QString contactCreatedText() { return QStringLiteral("Contact created successfully"); }

// The failure message of a reply's error list.
QString failureMessage(const std::optional<std::vector<graphql::ResultError>>& errors);

// Throws entities::JsonTypeError when the written values cannot be read.
Result<NonCrmValues> resultOf(const graphql::MutationNonCrmUpsertContactResult& envelope, const QString& successText);
Result<bool> resultOf(const graphql::MutationNonCrmDeleteContactResult& envelope);

// nonCrmUpsertContact / nonCrmUpdateContact with the given partial-match switch.
QCoro::Task<Result<NonCrmValues>> upsertContacts(bool allowPartialMatchContact,
                                                 std::vector<graphql::InputNonCrmCreateContactInput> contacts);
QCoro::Task<Result<NonCrmValues>> updateContacts(bool allowPartialMatchContact,
                                                 std::vector<graphql::InputNonCrmUpdateContactInput> contacts);
// nonCrmDeleteContact (network only), asking for the errors beside "success": a refusal's
// reason is what the user reads.
QCoro::Task<Result<bool>> deleteServiceKeptContact(QString id);

}  // namespace contacts
