#pragma once
// The user's CRM options on the back end: only the options given are sent.

#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace crm_settings {

class CrmSettingsService {
 public:
  virtual ~CrmSettingsService() = default;
  // The answer's user, or none. Request errors reach the caller.
  virtual QCoro::Task<std::optional<graphql::User>> updateUserCrmSettings(
      std::optional<bool> autoTurnNotes, std::optional<graphql::LocationForNotesType> locationType,
      std::optional<bool> openDeeplinkWhileCalling);
  static graphql::InputUpdateUserSettingsInput input(std::optional<bool> autoTurnNotes,
                                                     std::optional<graphql::LocationForNotesType> locationType,
                                                     std::optional<bool> openDeeplinkWhileCalling);
};

}  // namespace crm_settings
