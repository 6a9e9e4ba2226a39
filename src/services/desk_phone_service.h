#pragma once
// Calls placed on the user's desk phone, and the push of desk-phone calls.

#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace services {

class DeskPhoneService {
 public:
  // Asks the platform to place the call on the desk phone; the new call's id, or
  // null when the request failed or nothing came back.
  QCoro::Task<std::optional<QString>> createDeskPhoneCall(QString contactId, QString contactName, QString fromNumber,
                                                          QString toNumber);

  // Opens the push of the company's desk-phone calls (deskphoneCallCreated). Fails
  // with "Customer ID not found" when the token names no customer.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToDeskPhoneCallCreated();
};

}  // namespace services
