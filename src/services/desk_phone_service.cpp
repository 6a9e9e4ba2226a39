/*
 * Places desk phone calls through a GraphQL mutation and opens the subscription that announces
 * them. The two methods share no state, and they treat failure differently: placing a call prints
 * the error and answers null, while subscribing lets a missing customer id reach the awaiting
 * caller.
 */
#include "services/desk_phone_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"
#include "services/subscription_support.h"

namespace services {

QCoro::Task<std::optional<QString>> DeskPhoneService::createDeskPhoneCall(QString contactId, QString contactName,
                                                                          QString fromNumber, QString toNumber) {
  // Declared outside the try block so that the return below serves both paths: a thrown error
  // leaves it empty.
  std::optional<graphql::CreateDeskPhoneCallResult> answer;
  try {
    graphql::InputCreateDeskPhoneCallInput::Args args;
    args.toNumber = toNumber;
    args.fromNumber = fromNumber;
    args.contactId = contactId;
    args.contactName = contactName;
    const graphql::InputCreateDeskPhoneCallInput input(args);
    const auto options =
        withPolicy<graphql::CustomMutationOptions<graphql::CreateDeskPhoneCallResult>>(graphql::FetchPolicy::networkOnly);
    answer = co_await graphql::Mutation::createDeskPhoneCall(input, graphql::fieldmaps::deskPhoneCall(), options);
  } catch (const std::exception& e) {
    console(errorText(e));
  }
  // Null covers three cases: the request threw, no result came back, or the result carries no id.
  co_return answer ? answer->id : std::nullopt;
}

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> DeskPhoneService::subscribeToDeskPhoneCallCreated() {
  const QString customerId = co_await requireCustomerId(QStringLiteral("Customer ID not found"));
  co_return detail::listenWithPrefix(graphql::Subscription::deskphoneCallCreated(customerId),
                                     QStringLiteral("Error in deskPhoneCallCreated feed subscription: "));
}

}  // namespace services
