/*
 * Lists the contacts that share a phone number and marks one of them as the default. Both methods
 * clean the number with the same formatter call before sending it; if only one changed, the
 * default could be set under another number than the one looked up.
 */
#include "services/default_contact_service.h"

#include "graphql/operations.h"
#include "services/service_support.h"
#include "utils/phone_number_formatter.h"

namespace services {

// The caller chooses the fetch policy. A failure is printed and gives an empty list, the same as a
// number nobody has.
QCoro::Task<std::vector<graphql::Contact>> DefaultContactService::getContactsByPhoneNumber(QString phoneNumber,
                                                                                          graphql::FetchPolicy policy) {
  try {
    const std::optional<QString> number = utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(phoneNumber);
    const std::optional<qint64> first = kFirst;
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Contact>>(policy);
    std::vector<graphql::Contact> contacts = co_await graphql::Query::contactsByPhoneNumber(number, first, options);
    co_return contacts;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching contacts by phone number: ") + errorText(e));
  }
  co_return std::vector<graphql::Contact>{};
}

// False covers both a refusal by the back end and a failed request; only the latter prints a
// message.
QCoro::Task<bool> DefaultContactService::setDefaultContact(QString contactId, QString phoneNumber) {
  try {
    graphql::InputDefaultContactInput::Args args;
    args.id = contactId;
    args.phoneNumber = utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(phoneNumber);
    const std::optional<graphql::InputDefaultContactInput> input(std::in_place, args);
    const graphql::GenericResult result = co_await graphql::Mutation::setDefaultContact(input);
    co_return result.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error setting default contact: ") + errorText(e));
  }
  co_return false;
}

}  // namespace services
