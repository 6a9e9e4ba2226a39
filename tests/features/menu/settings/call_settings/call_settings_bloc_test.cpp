// The CALL SETTINGS holder: loading from the stored user (device, rules, the country
// and mask of the locale and of a stored number), one rule at a time, when Save may be
// pressed, and the save with its outcomes. The service here is scripted; the input it
// builds is checked against the GraphQL test server elsewhere.
#include "features/menu/settings/call_settings/presentation/bloc/call_settings_bloc.h"

#include <gtest/gtest.h>

#include "server_user.h"

#include <QCoreApplication>
#include <stdexcept>

#include "utils/user_locale_provider.h"

namespace call_settings {
namespace {

// Drives CallSettingsBloc through its events and checks the states it emits, the texts its two
// controllers hold and the calls it makes through its ports. Stored settings and locale have to be
// set before make(), because make() adds the load event that reads them. The ports write back into
// the fixture: a save is recorded by the scripted service, a user update adds an id, and closing
// the page raises a counter. A test that checks a save empties the recorded states first, so that
// only the states of that save are counted. Sent keeps the arguments of one save.
struct Sent {
  QString always;
  EC2CDefaultDevice device;
  QString busy;
  bool hasAlways;
  bool hasBusy;
};


// Stands in for the real service, so a test picks the outcome before the save and reads the
// arguments afterwards. Nothing here waits for a network, yet the answer still travels through a
// coroutine task as a real one would.
class ScriptedService : public CallSettingsService {
 public:
  enum class Outcome { user, none, failure };
  Outcome outcome = Outcome::user;
  std::vector<Sent> sent;
  QCoro::Task<std::optional<graphql::User>> updateUserCallSettings(QString always, EC2CDefaultDevice device,
                                                                   QString busy, bool hasAlways,
                                                                   bool hasBusy) override {
    // Recorded before the outcome is looked at, so a save that fails or returns no user is in the
    // list as well.
    sent.push_back({always, device, busy, hasAlways, hasBusy});
    // Thrown inside a coroutine, so the exception is kept in the task and rises where the task is
    // awaited, not where the method is called.
    if (outcome == Outcome::failure) throw std::runtime_error("updateUserCallActivity failed on purpose");
    if (outcome == Outcome::none) co_return std::nullopt;
    co_return kqtest::serverUser(QStringLiteral("Grace"), QStringLiteral("Hopper"));
  }
};

// An enabled rule with std::nullopt is a valid input here: it stands for a stored rule that is on
// but has no number.
auth::UserPermissionAlwaysForward alwaysRule(bool enabled, std::optional<QString> number) {
  auth::UserPermissionAlwaysForward r;
  r.enabled = enabled;
  r.externalPhoneNumber = std::move(number);
  return r;
}
// The if-busy rule is a type of its own in the user settings, hence a second helper with the same
// body.
auth::UserPermissionForward busyRule(bool enabled, std::optional<QString> number) {
  auth::UserPermissionForward r;
  r.enabled = enabled;
  r.externalPhoneNumber = std::move(number);
  return r;
}

// The ports built by make() capture this fixture, so a bloc must not outlive the test that made
// it. Each test holds its bloc in a local variable, which is destroyed before the fixture.
class CallSettingsBlocTest : public ::testing::Test {
 protected:
  CallSettingsBlocTest() : scope_(userLocale_) {}
  // Builds a bloc over the fixture's values and loads it. The tests read the loaded state right
  // after this returns, without running the event loop, so they depend on the load finishing
  // inside add().
  std::unique_ptr<CallSettingsBloc> make() {
    CallSettingsPorts p;
    p.userSettings = [this] { return settings; };
    p.sourceLocale = [this] { return locale; };
    p.updateUser = [this](const graphql::User& u) { updated << u.id; };
    p.pop = [this] { ++pops; };
    p.service = service;
    auto bloc = std::make_unique<CallSettingsBloc>(p);
    // Subscribed before the load event is added, so the states from loading are recorded too.
    // Tests that count states clear the list just before the step they measure.
    bloc->listen(bloc.get(), [this](const CallSettingsState& s) {
      if (auto* l = std::get_if<LoadedState>(&s)) states.push_back(*l);
    });
    bloc->add(OnLoadCallSettingsEvent{});
    return bloc;
  }
  // std::get throws std::bad_variant_access when the bloc is in another state, so a load that did
  // not finish ends the test instead of giving default values.
  static const LoadedState& loaded(const CallSettingsBloc& b) { return std::get<LoadedState>(b.state()); }
  // A save goes on after its coroutine is awaited, so its end may need the event loop. Five rounds
  // let continuations that queue further events run as well; processEvents() does not wait for
  // events that have yet to arrive.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Declared before scope_, which is constructed from it. Members are destroyed in reverse order,
  // so the scope ends while the locale object still exists.
  utils::FixedUserLocale userLocale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scope_;
  // A user with empty settings by default. Resetting the optional is the different case of no
  // stored user.
  std::optional<auth::UserSettings> settings = auth::UserSettings{};
  QString locale = QStringLiteral("en-US");
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  QStringList updated;
  int pops = 0;
  std::vector<LoadedState> states;
};

// Each # is one digit place. The dial code may come with or without its plus sign: both "+1" and
// "44" end up with exactly one. A country with no known mask gets ten places in a row, and an
// empty dial code still gives the plus and the space.
TEST_F(CallSettingsBlocTest, MasksFollowTheCountrysFirstMaskOrTenPlaces) {
  EXPECT_EQ(CallSettingsBloc::patternFor({"USA", "+1", "US"}), "+1 (###) ###-####");
  EXPECT_EQ(CallSettingsBloc::patternFor({"United Kingdom", "44", "GB"}), "+44 ### ### ####");
  EXPECT_EQ(CallSettingsBloc::patternFor({"Nowhere", "+999", "XX"}), "+999 ##########");
  EXPECT_EQ(CallSettingsBloc::patternFor({"", "", ""}), "+ ##########");
}

// Each row is one stored user with a locale, and the state and texts that loading must make of
// them. A stored number decides the country before the locale does: a +44 number under en-US gives
// GB.
TEST_F(CallSettingsBlocTest, LoadingReadsTheDeviceTheRulesAndTheCountry) {
  struct Row {
    const char* name;
    std::optional<QString> device;
    QString locale;
    std::optional<auth::UserPermissionAlwaysForward> always;
    std::optional<auth::UserPermissionForward> busy;
    EC2CDefaultDevice expectDevice;
    bool expectAlways, expectBusy;
    const char* expectCountry;  // code
    // An empty list means that no mask applies. That happens when the locale has no region,
    // although the country itself still falls back to US.
    QStringList expectFormatters;
    const char* expectAlwaysText;
    const char* expectBusyText;
    // True just in the rows where both rules are off. A stored rule that is on leaves Save
    // disabled after loading, even with a full number, because nothing has been edited yet.
    bool expectSave;
  };
  // For "+442079460958" the dial code 44 is split off and the other ten digits fill the mask
  // 3-3-4, giving "+44 207 946 0958". Letters and spaces are dropped first, so "+1 415 CALL NOW
  // 5550123" reads as 14155550123. With both rules on, each text keeps the mask of its own number,
  // while the state holds the country of the if-busy number. The device text is matched by case:
  // "deskphone" falls back to the softphone.
  const Row rows[] = {
      {"no rules", std::nullopt, "en-US", std::nullopt, std::nullopt, EC2CDefaultDevice::eSoftphone, false, false, "US",
       {"+1 (###) ###-####"}, "", "", true},
      {"desk phone, en-GB", QStringLiteral("DESKPHONE"), "en-GB", std::nullopt, std::nullopt,
       EC2CDefaultDevice::eDeskphone, false, false, "GB", {"+44 ### ### ####"}, "", "", true},
      {"other device text", QStringLiteral("deskphone"), "", std::nullopt, std::nullopt, EC2CDefaultDevice::eSoftphone,
       false, false, "US", {}, "", "", true},
      {"always to +44 with a US locale", QStringLiteral("SOFTPHONE"), "en-US", alwaysRule(true, "+442079460958"),
       busyRule(false, std::nullopt), EC2CDefaultDevice::eSoftphone, true, false, "GB", {"+44 ### ### ####"},
       "+44 207 946 0958", "", false},
      {"if busy to +1", std::nullopt, "en-GB", alwaysRule(false, std::nullopt), busyRule(true, "+14155550123"),
       EC2CDefaultDevice::eSoftphone, false, true, "US", {"+1 (###) ###-####"}, "", "+1 (415) 555-0123", false},
      {"both on: the if-busy country stays", std::nullopt, "en-US", alwaysRule(true, "+14155550123"),
       busyRule(true, "+442079460958"), EC2CDefaultDevice::eSoftphone, true, true, "GB", {"+44 ### ### ####"},
       "+1 (415) 555-0123", "+44 207 946 0958", false},
      {"stored without country code", std::nullopt, "en-US", alwaysRule(true, "4155550123"), std::nullopt,
       EC2CDefaultDevice::eSoftphone, true, false, "US", {"+1 (###) ###-####"}, "+1 (415) 555-0123", "", false},
      {"stored with letters", std::nullopt, "en-US", alwaysRule(true, "+1 415 CALL NOW 5550123"), std::nullopt,
       EC2CDefaultDevice::eSoftphone, true, false, "US", {"+1 (###) ###-####"}, "+1 (415) 555-0123", "", false},
      {"enabled without a number", std::nullopt, "en-US", alwaysRule(true, std::nullopt), std::nullopt,
       EC2CDefaultDevice::eSoftphone, true, false, "US", {"+1 (###) ###-####"}, "", "", false},
      {"a locale without a region", std::nullopt, "en", std::nullopt, std::nullopt, EC2CDefaultDevice::eSoftphone,
       false, false, "US", {}, "", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts from empty settings in every row, so a rule or device of the row before cannot leak
    // in.
    settings = auth::UserSettings{};
    settings->c2cOutboundCallDevice = r.device;
    settings->alwaysForward = r.always;
    settings->ifBusyForward = r.busy;
    locale = r.locale;
    // Comes after the settings and the locale are in place, since loading reads both through the
    // ports.
    auto b = make();
    const LoadedState& s = loaded(*b);
    EXPECT_EQ(s.defaultDevice, r.expectDevice);
    EXPECT_EQ(s.hasAlwaysForward, r.expectAlways);
    EXPECT_EQ(s.hasForwardIfBusy, r.expectBusy);
    // The type follows from the enabled flag alone: a rule that is on without a number still loads
    // as an external number, with an empty text.
    EXPECT_EQ(s.alwaysForwardType, r.expectAlways ? EForwardType::eExternalNumber : EForwardType::eNone);
    EXPECT_EQ(s.alwaysForwardLabel, r.expectAlways ? "External phone number" : "Forward to");
    EXPECT_EQ(s.ifBusyForwardLabel, r.expectBusy ? "External phone number" : "Forward to");
    EXPECT_EQ(s.code.code, QString::fromUtf8(r.expectCountry));
    EXPECT_EQ(s.formatters, r.expectFormatters);
    EXPECT_EQ(b->alwaysForwardController().text(), QString::fromUtf8(r.expectAlwaysText));
    EXPECT_EQ(b->ifBusyForwardController().text(), QString::fromUtf8(r.expectBusyText));
    EXPECT_EQ(s.enableSaveButton, r.expectSave);
    EXPECT_FALSE(s.savingSettings);
  }
}

TEST_F(CallSettingsBlocTest, NoStoredUserGivesTheDefaults) {
  // Makes the settings port return std::nullopt, which differs from a user whose settings are
  // empty.
  settings.reset();
  locale.clear();
  auto b = make();
  const LoadedState& s = loaded(*b);
  EXPECT_EQ(s.defaultDevice, EC2CDefaultDevice::eSoftphone);
  EXPECT_FALSE(s.hasAlwaysForward);
  EXPECT_EQ(s.code.name, "USA");
  EXPECT_EQ(s.code.dialCode, "+1");
  EXPECT_TRUE(s.formatters.isEmpty()) << "no mask until a country is chosen";
  EXPECT_TRUE(s.enableSaveButton);
}

// Walks one bloc through a chain of edits, so every expectation depends on the events before it. A
// rule that is on needs both a type and a number before Save is enabled; with both rules off there
// is nothing to complete.
TEST_F(CallSettingsBlocTest, OneRuleAtATimeAndSaveOnlyWithACompleteRule) {
  auto b = make();
  ASSERT_TRUE(loaded(*b).enableSaveButton);
  b->add(OnAlwaysForwardToggleEvent{true});
  EXPECT_TRUE(loaded(*b).hasAlwaysForward);
  EXPECT_FALSE(loaded(*b).enableSaveButton) << "switched on without a type";
  // The event names no rule. It applies to the one that is switched on, here the always rule.
  b->add(OnSelectForwardType{EForwardType::eExternalNumber});
  EXPECT_EQ(loaded(*b).alwaysForwardLabel, "External phone number");
  EXPECT_FALSE(loaded(*b).enableSaveButton) << "no number yet";
  b->add(OnAlwaysForwardNumberChanged{QStringLiteral("+1 (415) 555-0123")});
  EXPECT_TRUE(loaded(*b).enableSaveButton);
  // Emptying the number takes Save away again, so the check runs on each edit and not only on the
  // first.
  b->add(OnAlwaysForwardNumberChanged{QString()});
  EXPECT_FALSE(loaded(*b).enableSaveButton);
  b->add(OnAlwaysForwardNumberChanged{QStringLiteral("+1 (415) 555-0123")});
  // Another country: Save waits for the number to be edited again.
  b->add(OnSelectCountryEvent{{"United Kingdom", "+44", "GB"}});
  EXPECT_EQ(loaded(*b).formatters, QStringList{"+44 ### ### ####"});
  EXPECT_FALSE(loaded(*b).enableSaveButton);

  // The other rule on switches this one off; its text stays out of sight until a save.
  b->add(OnForwardIfBusyToggleEvent{true});
  EXPECT_FALSE(loaded(*b).hasAlwaysForward);
  EXPECT_TRUE(loaded(*b).hasForwardIfBusy);
  EXPECT_EQ(loaded(*b).alwaysForwardType, EForwardType::eNone);
  EXPECT_EQ(loaded(*b).alwaysForwardLabel, "Forward to");
  EXPECT_EQ(b->alwaysForwardController().text(), "+1 (415) 555-0123");
  EXPECT_FALSE(loaded(*b).enableSaveButton);
  // The same event as before now reaches the if-busy rule, because that one is on; the always rule
  // keeps its type of none.
  b->add(OnSelectForwardType{EForwardType::eExternalNumber});
  EXPECT_EQ(loaded(*b).ifBusyForwardType, EForwardType::eExternalNumber);
  EXPECT_EQ(loaded(*b).alwaysForwardType, EForwardType::eNone);
  // The exclusion works in this direction too. Switching the always rule off afterwards does not
  // bring the if-busy rule back, so both end up off.
  b->add(OnAlwaysForwardToggleEvent{true});
  EXPECT_FALSE(loaded(*b).hasForwardIfBusy);
  b->add(OnAlwaysForwardToggleEvent{false});
  EXPECT_TRUE(loaded(*b).enableSaveButton) << "both off";
}

// Choosing a device enables Save by itself, but only if the forwarding rule in use is complete.
// Both incomplete stages are tried: a rule without a type, then one with a type and no number.
TEST_F(CallSettingsBlocTest, ADeviceChoiceDoesNotLetAnIncompleteRuleBeSaved) {
  auto b = make();
  b->add(OnSelectDefaultDeviceForC2CEvent{EC2CDefaultDevice::eSoftphone});
  EXPECT_TRUE(loaded(*b).enableSaveButton) << "the same device still enables Save";
  b->add(OnAlwaysForwardToggleEvent{true});
  b->add(OnSelectDefaultDeviceForC2CEvent{EC2CDefaultDevice::eDeskphone});
  EXPECT_EQ(loaded(*b).defaultDevice, EC2CDefaultDevice::eDeskphone);
  EXPECT_FALSE(loaded(*b).enableSaveButton) << "forwarding switched on to no number";
  b->add(OnSelectForwardType{EForwardType::eExternalNumber});
  b->add(OnSelectDefaultDeviceForC2CEvent{EC2CDefaultDevice::eSoftphone});
  EXPECT_FALSE(loaded(*b).enableSaveButton) << "external, still no number";
}

TEST_F(CallSettingsBlocTest, ASaveSendsTheRuleInUseAndClosesThePage) {
  // Puts a number into the if-busy text at load time, so that the empty string sent later comes
  // from the rule being off and not from a text that was empty anyway.
  settings->ifBusyForward = busyRule(true, "+14155550123");
  auto b = make();
  b->add(OnAlwaysForwardToggleEvent{true});  // switches if-busy off
  b->add(OnSelectForwardType{EForwardType::eExternalNumber});
  b->add(OnAlwaysForwardNumberChanged{QStringLiteral("+1 (212) 555-0199")});
  b->add(OnSelectDefaultDeviceForC2CEvent{EC2CDefaultDevice::eDeskphone});
  // Drops the states from loading and editing; the save must then add exactly two, one when it
  // starts and one when it ends.
  states.clear();
  b->add(OnSaveCallSettingsEvent{});
  settle();
  ASSERT_EQ(service->sent.size(), 1u);
  const Sent& s = service->sent[0];
  // The number is sent as it stands in the input, with the mask's spaces and brackets.
  EXPECT_EQ(s.always, "+1 (212) 555-0199");
  EXPECT_EQ(s.busy, "") << "the rule switched off is emptied";
  EXPECT_TRUE(s.hasAlways);
  EXPECT_FALSE(s.hasBusy);
  EXPECT_EQ(s.device, EC2CDefaultDevice::eDeskphone);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(states[0].savingSettings);
  EXPECT_FALSE(states[0].enableSaveButton);
  EXPECT_FALSE(states[1].savingSettings);
  EXPECT_FALSE(states[1].errorMessage);
  // The id comes from the user the service answered, so the answer and not the edited values is
  // what gets passed on.
  EXPECT_EQ(updated, QStringList{"u1"});
  EXPECT_EQ(pops, 1);
}

TEST_F(CallSettingsBlocTest, AFailedOrEmptySaveKeepsThePageWithItsValuesAndSaysSo) {
  // An exception and an answer without a user must look the same to the page, so both go through
  // the same checks. The recordings are emptied for each outcome, and a new bloc starts from the
  // unchanged settings.
  for (auto outcome : {ScriptedService::Outcome::failure, ScriptedService::Outcome::none}) {
    service->outcome = outcome;
    service->sent.clear();
    updated.clear();
    pops = 0;
    auto b = make();
    b->add(OnForwardIfBusyToggleEvent{true});
    b->add(OnSelectForwardType{EForwardType::eExternalNumber});
    b->add(OnIfBusyForwardNumberChanged{QStringLiteral("+44 791 234 5678")});
    states.clear();
    b->add(OnSaveCallSettingsEvent{});
    settle();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].savingSettings);
    EXPECT_FALSE(states[1].savingSettings);
    // A fixed text in both cases: the exception's own message does not reach the state.
    EXPECT_EQ(states[1].errorMessage, std::optional<QString>("Something went wrong"));
    EXPECT_TRUE(states[1].enableSaveButton) << "ready for another try";
    EXPECT_TRUE(states[1].hasForwardIfBusy);
    EXPECT_EQ(b->ifBusyForwardController().text(), "+44 791 234 5678");
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_EQ(pops, 0);
    // The message is in that one state only.
    b->add(OnIfBusyForwardNumberChanged{QStringLiteral("+44 791 234 567")});
    EXPECT_FALSE(loaded(*b).errorMessage);
  }
}

}  // namespace
}  // namespace call_settings
