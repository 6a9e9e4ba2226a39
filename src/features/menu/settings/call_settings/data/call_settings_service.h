#pragma once
// Saves the click-to-call device and the two forwarding rules in one mutation and gives
// the user the server stored.

#include "entities/forwarding_enums.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace call_settings {

class CallSettingsService {
 public:
  virtual ~CallSettingsService() = default;

  // The input the mutation sends: both rules (a rule switched off goes with "enabled"
  // false, no "type" and an empty number) and the device.
  static graphql::InputUpdateUserSettingsInput input(const QString& alwaysForwardNumber, entities::EC2CDefaultDevice device,
                                                     const QString& ifBusyForwardNumber, bool hasAlwaysForward,
                                                     bool hasForwardIfBusy);

  // The updated user, or none when the server gave none. A failed request is raised.
  virtual QCoro::Task<std::optional<graphql::User>> updateUserCallSettings(QString alwaysForwardNumber,
                                                                           entities::EC2CDefaultDevice device,
                                                                           QString ifBusyForwardNumber,
                                                                           bool hasAlwaysForward, bool hasForwardIfBusy);
};

}  // namespace call_settings
