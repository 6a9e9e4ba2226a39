/*
 * Turns the page's device and forwarding values into one update input and sends it. The static
 * input does the mapping without any request; updateUserCallSettings builds on it, awaits the
 * mutation and hands the result's value on.
 */
#include "features/menu/settings/call_settings/data/call_settings_service.h"

#include "graphql/operations.h"

namespace call_settings {

using entities::EC2CDefaultDevice;

graphql::InputUpdateUserSettingsInput CallSettingsService::input(const QString& alwaysForwardNumber,
                                                                 EC2CDefaultDevice device,
                                                                 const QString& ifBusyForwardNumber,
                                                                 bool hasAlwaysForward, bool hasForwardIfBusy) {
  const auto external = graphql::UserPermissionForwardType::EXTERNAL_NUMBER;
  graphql::InputUpdateUserSettingsInput::Args args;
  // The switch decides, not the number: with hasAlwaysForward false a number such as "+1 415" is
  // dropped and an empty one goes out. The busy rule below works the same way.
  args.alwaysForward = graphql::InputUserPermissionAlwaysForwardInput(
      {hasAlwaysForward, hasAlwaysForward ? std::optional(external) : std::nullopt,
       hasAlwaysForward ? alwaysForwardNumber : QString()});
  args.ifBusyForward = graphql::InputUserPermissionForwardInput(
      {hasForwardIfBusy, hasForwardIfBusy ? std::optional(external) : std::nullopt,
       hasForwardIfBusy ? ifBusyForwardNumber : QString()});
  // Every device other than eSoftphone is sent as DESKPHONE.
  args.c2cOutboundCallDevice = device == EC2CDefaultDevice::eSoftphone ? graphql::C2COutboundCallDeviceType::SOFTPHONE
                                                                       : graphql::C2COutboundCallDeviceType::DESKPHONE;
  return graphql::InputUpdateUserSettingsInput(args);
}

// The strings are taken by value, so the coroutine has its own copies while it is suspended.
QCoro::Task<std::optional<graphql::User>> CallSettingsService::updateUserCallSettings(
    QString alwaysForwardNumber, EC2CDefaultDevice device, QString ifBusyForwardNumber, bool hasAlwaysForward,
    bool hasForwardIfBusy) {
  // Named values only: an awaited call's braced temporaries are destroyed twice by GCC 12.
  const std::optional<graphql::InputUpdateUserSettingsInput> settings =
      input(alwaysForwardNumber, device, ifBusyForwardNumber, hasAlwaysForward, hasForwardIfBusy);
  const graphql::MutationUserResult result = co_await graphql::Mutation::updateUserCallActivity(settings);
  co_return result.value;
}

}  // namespace call_settings
