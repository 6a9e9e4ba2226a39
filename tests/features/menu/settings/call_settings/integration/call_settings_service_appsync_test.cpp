// The call settings saved against the GraphQL test server: the input exactly as the
// resolver receives it for each combination of rules and device, the user the server
// stores coming back (and shown by the next user query), and a failure raised to the
// caller.
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/settings/call_settings/data/call_settings_service.h"
#include "services/user_service.h"

using namespace services::testing;
using entities::EC2CDefaultDevice;

namespace {

using CallSettingsServiceAppSync = ServiceAppSync;

// Sends saves through the real CallSettingsService to the fixture's GraphQL server and checks them
// at three points: the input the resolver received, the user in the answer, and the user a
// separate query returns afterwards. The rows cover each rule on alone and both off, together with
// the device values. The second test scripts the server's next answer to get an empty result and
// an error.
TEST_F(CallSettingsServiceAppSync, TheResolverReceivesBothRulesAndTheDevice) {
  struct Row {
    const char* name;
    const char* always;
    EC2CDefaultDevice device;
    const char* busy;
    bool hasAlways, hasBusy;
    Json expected;
  };
  // A rule that is off is sent without a type and with an empty number, whatever text the caller
  // passed for it.
  const Json off = {{"enabled", false}, {"externalPhoneNumber", ""}};
  // The first and last rows pass a number for a rule that is off, and it must not reach the
  // server. The last row also shows that a device of eNone is sent as DESKPHONE, the same as
  // eDeskphone.
  const Row rows[] = {
      {"always on, softphone", "+1 (415) 555-0123", EC2CDefaultDevice::eSoftphone, "+44 791 234 5678", true, false,
       {{"alwaysForward", {{"enabled", true}, {"type", "EXTERNAL_NUMBER"}, {"externalPhoneNumber", "+1 (415) 555-0123"}}},
        {"ifBusyForward", off},
        {"c2cOutboundCallDevice", "SOFTPHONE"}}},
      {"if busy on, desk phone", "", EC2CDefaultDevice::eDeskphone, "+44 791 234 5678", false, true,
       {{"alwaysForward", off},
        {"ifBusyForward", {{"enabled", true}, {"type", "EXTERNAL_NUMBER"}, {"externalPhoneNumber", "+44 791 234 5678"}}},
        {"c2cOutboundCallDevice", "DESKPHONE"}}},
      {"both off", "+1 (415) 555-0123", EC2CDefaultDevice::eNone, "", false, false,
       {{"alwaysForward", off}, {"ifBusyForward", off}, {"c2cOutboundCallDevice", "DESKPHONE"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The service is a temporary. It lives until the end of the full expression, and so until
    // await() has returned.
    const std::optional<graphql::User> user = await(call_settings::CallSettingsService().updateUserCallSettings(
        QString::fromUtf8(r.always), r.device, QString::fromUtf8(r.busy), r.hasAlways, r.hasBusy));
    EXPECT_EQ(server->received("updateUserCallActivity")["input"], r.expected);
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->userSettings);
    // The server stored what it received: the answer and the next user query show it.
    const Json answered = user->userSettings->toJson();
    EXPECT_EQ(answered["c2cOutboundCallDevice"], r.expected["c2cOutboundCallDevice"]);
    EXPECT_EQ(answered["alwaysForward"]["enabled"], r.hasAlways);
    EXPECT_EQ(answered["alwaysForward"]["externalPhoneNumber"], r.expected["alwaysForward"]["externalPhoneNumber"]);
    EXPECT_EQ(answered["ifBusyForward"]["externalPhoneNumber"], r.expected["ifBusyForward"]["externalPhoneNumber"]);
    // Asks the server again with another service, so the check does not rest on the mutation's
    // answer alone.
    const std::optional<graphql::User> again = await(services::UserService().fetchUser());
    ASSERT_TRUE(again && again->userSettings);
    const Json stored = again->userSettings->toJson();
    EXPECT_EQ(stored["c2cOutboundCallDevice"], r.expected["c2cOutboundCallDevice"]);
    EXPECT_EQ(stored["ifBusyForward"]["enabled"], r.hasBusy);
    EXPECT_EQ(stored["ifBusyForward"]["externalPhoneNumber"], r.expected["ifBusyForward"]["externalPhoneNumber"]);
  }
}

// Two different results for the caller: an answer without a user gives an empty optional and no
// exception, while a GraphQL error is raised from the task, where failureOf() picks up its text.
TEST_F(CallSettingsServiceAppSync, NoUserIsNoneAndAFailureReachesTheCaller) {
  // Has to be set before the call, since it replaces the server's next answer to this mutation.
  server->setNext("updateUserCallActivity", {{"value", {{"success", false}, {"value", nullptr}}}});
  EXPECT_FALSE(await(call_settings::CallSettingsService().updateUserCallSettings(
      QStringLiteral("+1 (415) 555-0123"), EC2CDefaultDevice::eSoftphone, QString(), true, false)));
  server->setNext("updateUserCallActivity", "error");
  EXPECT_FALSE(failureOf(call_settings::CallSettingsService().updateUserCallSettings(
                             QStringLiteral("+1 (415) 555-0123"), EC2CDefaultDevice::eSoftphone, QString(), true, false))
                   .isEmpty());
}

}  // namespace
