/*
 * Turns up to three optional CRM settings into one user-settings mutation and returns the user
 * from its answer.
 */
#include "features/menu/crm_settings/data/crm_settings_service.h"

#include "graphql/operations.h"

namespace crm_settings {

// The parameters and the fields stand in different orders, and two parameters are both optional
// bools, so swapped arguments would still compile. An empty optional leaves its field empty.
graphql::InputUpdateUserSettingsInput CrmSettingsService::input(std::optional<bool> autoTurnNotes,
                                                                std::optional<graphql::LocationForNotesType> locationType,
                                                                std::optional<bool> openDeeplinkWhileCalling) {
  graphql::InputUpdateUserSettingsInput::Args args;
  args.crmOpenDeeplinkWhenCallingInSoftphone = openDeeplinkWhileCalling;
  args.crmNotesAndCategoriesInSoftphone = autoTurnNotes;
  args.crmLocationForNotesInSoftphone = locationType;
  return graphql::InputUpdateUserSettingsInput(args);
}

QCoro::Task<std::optional<graphql::User>> CrmSettingsService::updateUserCrmSettings(
    std::optional<bool> autoTurnNotes, std::optional<graphql::LocationForNotesType> locationType,
    std::optional<bool> openDeeplinkWhileCalling) {
  // A named local lives in the coroutine frame, so it stays valid for the whole co_await.
  const std::optional<graphql::InputUpdateUserSettingsInput> settings = input(autoTurnNotes, locationType, openDeeplinkWhileCalling);
  const graphql::MutationUserResult r = co_await graphql::Mutation::updateUserAdditionalSettings(settings);
  co_return r.value;
}

}  // namespace crm_settings
