// The CRM options against the GraphQL test server: each change's input as the resolver
// received it, the user it answers (which the next opening reads), and the values the
// page shows after a refusal or a failed request.
#include "../../../../services/support/service_fixture.h"
#include "features/menu/crm_settings/presentation/bloc/crm_settings_bloc.h"

using namespace services::testing;
using namespace crm_settings;

namespace {

// Sends CRM option changes through a real bloc to the GraphQL test server and compares three
// things: the input the server received, the user passed on to the user holder, and the state the
// page would draw. A change ends either in an updated user or in a toast, and the tests wait for
// one of the two before they look at the results. Inputs are reparsed into nlohmann::json, whose
// objects sort their keys, so the order in which fields were written does not matter.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

auth::UserSettings settings(std::optional<bool> deeplink, std::optional<bool> notes, std::optional<QString> location) {
  auth::UserSettings s;
  s.crmOpenDeeplinkWhenCallingInSoftphone = deeplink;
  s.crmNotesAndCategoriesInSoftphone = notes;
  s.crmLocationForNotesInSoftphone = std::move(location);
  return s;
}

class CrmAppSync : public ServiceAppSync {
 protected:
  // The listener is attached before the load event so that states records the load as well. The
  // ports point into the fixture, so the bloc must not outlive it.
  std::unique_ptr<CrmSettingsBloc> makeBloc() {
    CrmSettingsPorts ports;
    ports.userSettings = [this] { return stored; };
    ports.updateUser = [this](const graphql::User& u) { updates << u; };
    ports.toast = [this](const QString& t) { toasts << t; };
    auto b = std::make_unique<CrmSettingsBloc>(ports);
    b->listen(b.get(), [this](const CrmSettingsState& s) { states.push_back(s); });
    b->add(CrmSettingsLoadEvent{});
    return b;
  }
  // Gives null in any other state, for example while loading, so tests assert on it before they
  // read through it.
  static const CrmSettingsLoadedState* loaded(const CrmSettingsBloc& b) { return std::get_if<CrmSettingsLoadedState>(&b.state()); }
  Json sent() { return plain(server->received("updateUserAdditionalSettings")["input"]); }
  // A success adds to updates and a refusal or failure adds to toasts, so their sum grows
  // whichever way a request ends. The caller passes the sum from before the change.
  bool answered(int before) {
    return waitFor([&] { return static_cast<int>(updates.size() + toasts.size()) > before; });
  }

  // Read at the moment of the load, so it has to be set before makeBloc. The updateUser port does
  // not write here; it only records.
  std::optional<auth::UserSettings> stored;
  QList<graphql::User> updates;
  QStringList toasts;
  std::vector<CrmSettingsState> states;
};

TEST_F(CrmAppSync, TheLoadReadsTheStoredOptionsAndOnlyExactSoftphoneMovesTheNotes) {
  struct Case {
    const char* name;
    std::optional<auth::UserSettings> stored;
    CrmSettingsLoadedState expected;
  };
  // Missing switches read as false. The notes go to the softphone only for the exact text
  // SOFTPHONE; lower case, a missing value or no user at all gives CRM.
  const std::vector<Case> cases = {
      {"deep link off, notes on", settings(false, true, QStringLiteral("SOFTPHONE")), {false, true, LocationForNotesType::SOFTPHONE}},
      {"nothing stored", settings(std::nullopt, std::nullopt, std::nullopt), {false, false, LocationForNotesType::CRM}},
      {"lower-case softphone", settings(true, true, QStringLiteral("softphone")), {true, true, LocationForNotesType::CRM}},
      {"no user", std::nullopt, {false, false, LocationForNotesType::CRM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored = c.stored;
    auto bloc = makeBloc();
    // Nothing is waited for here: the load must be finished by the time add returns.
    ASSERT_TRUE(loaded(*bloc));
    EXPECT_EQ(*loaded(*bloc), c.expected);
  }
}

TEST_F(CrmAppSync, EachChangeSendsItsOptionAloneAndTheAnsweredUserCarriesIt) {
  stored = settings(false, true, QStringLiteral("CRM"));
  auto bloc = makeBloc();
  bloc->add(SelectNotesLocationEvent{LocationForNotesType::SOFTPHONE});
  // Checked before the event loop runs again, so the answer cannot have replaced the loading state
  // yet.
  EXPECT_TRUE(std::holds_alternative<CrmSettingsLoadingState>(bloc->state()));
  ASSERT_TRUE(answered(0));
  EXPECT_EQ(sent(), plain(Json{{"crmLocationForNotesInSoftphone", "SOFTPHONE"}}));
  EXPECT_EQ(*loaded(*bloc), (CrmSettingsLoadedState{false, true, LocationForNotesType::SOFTPHONE}));
  ASSERT_EQ(updates.size(), 1);
  ASSERT_TRUE(updates[0].userSettings);
  EXPECT_EQ(updates[0].userSettings->crmLocationForNotesInSoftphone, graphql::LocationForNotesType::SOFTPHONE)
      << "the next opening reads the stored user the server answered";

  bloc->add(ToggleNotesAndCategoriesEvent{false});
  // The first change has left one entry in updates, so waiting with 0 would return at once, before
  // the second answer.
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(sent(), plain(Json{{"crmNotesAndCategoriesInSoftphone", false}}));
  EXPECT_EQ(updates.last().userSettings->crmNotesAndCategoriesInSoftphone, false);
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CrmAppSync, TurningTheDeepLinkOffMovesTheNotesToTheSoftphoneInTheSameRequest) {
  stored = settings(true, true, QStringLiteral("CRM"));
  auto bloc = makeBloc();
  // Drops the states of the load, so that states[0] is the first one caused by the toggle.
  states.clear();
  bloc->add(ToggleCrmDeeplinkEvent{false});
  ASSERT_GE(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CrmSettingsLoadingState>(states[0]));
  // With the link off the notes move from CRM to SOFTPHONE, and this state is there without
  // waiting for the server.
  EXPECT_EQ(std::get<CrmSettingsLoadedState>(states[1]), (CrmSettingsLoadedState{false, true, LocationForNotesType::SOFTPHONE}))
      << "shown before the request ends";
  ASSERT_TRUE(answered(0));
  EXPECT_EQ(sent(), plain(Json{{"crmOpenDeeplinkWhenCallingInSoftphone", false}, {"crmLocationForNotesInSoftphone", "SOFTPHONE"}}));
  EXPECT_EQ(updates.last().userSettings->crmOpenDeeplinkWhenCallingInSoftphone, false);
}

TEST_F(CrmAppSync, ARefusalKeepsTheNewSwitchesAndAFailedRequestReturnsToTheValuesFromBefore) {
  stored = settings(true, true, QStringLiteral("CRM"));
  auto bloc = makeBloc();
  // The request itself succeeds but its answer says success false with no errors listed, so the
  // toast is the general text.
  server->setNext("updateUserAdditionalSettings", Json{{"value", {{"success", false}, {"errors", Json::array()}, {"value", nullptr}}}});
  bloc->add(ToggleCrmDeeplinkEvent{false});
  ASSERT_TRUE(answered(0));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  // The toggle had shown false and SOFTPHONE. After the refusal the switch stays false, while the
  // location goes back to CRM.
  EXPECT_EQ(*loaded(*bloc), (CrmSettingsLoadedState{false, true, LocationForNotesType::CRM}))
      << "the switch as set, the notes location from before";

  // Without this the old toast would satisfy answered(0) before the new request had ended.
  toasts.clear();
  server->setNext("updateUserAdditionalSettings", "error");
  bloc->add(ToggleNotesAndCategoriesEvent{false});
  ASSERT_TRUE(answered(0));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  ASSERT_TRUE(loaded(*bloc)) << "no busy layer left standing";
  // The values from before are those left by the refusal, not the stored ones: the link stays
  // false and the notes switch returns to true.
  EXPECT_EQ(*loaded(*bloc), (CrmSettingsLoadedState{false, true, LocationForNotesType::CRM}));
  EXPECT_TRUE(updates.isEmpty());
}

}  // namespace
