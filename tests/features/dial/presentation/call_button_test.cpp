// The call button's colour on the virtual clock: green at once when a check finds
// the softphone ready, grey only when it is still not ready 5 s later; each new
// check restarts the 5 s. A press reports "Initiate Call" and runs the action in
// either colour; a closed holder leaves the call manager and fires nothing.

#include "core/time/virtual_clock.h"
#include "features/dial/presentation/blocs/call_button/call_button_bloc.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "resources/app_style.h"
#include "sip/call.h"
#include "sip/connectivity_source.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <vector>

namespace {

using core::time::Millis;
using dial::CallButtonBloc;
using dial::CallButtonState;
using sip::RegistrationStateEnum;
using sip::TransportStateEnum;

// Listeners are raw pointers that the fake does not own, kept in the order they were added. The
// event methods update the flags first and notify afterwards, so a listener that asks
// isRegistered() or isConnected() from inside its callback gets the answer that belongs to the
// event.
class FakeCallManager final : public dial::CallButtonCallManager {
 public:
  // ua overrides the other two: with ua false, isRegistered() and isConnected() return false even
  // while their own flags are still true.
  bool ua = true, registered = true, connected = true;
  std::vector<sip::CallManagerListener*> listeners;
  bool hasUserAgent() const override { return ua; }
  bool isRegistered() const override { return ua && registered; }
  bool isConnected() const override { return ua && connected; }
  void addListener(sip::CallManagerListener* l) override { listeners.push_back(l); }
  void removeListener(sip::CallManagerListener* l) override { std::erase(listeners, l); }

  void registration(RegistrationStateEnum s) {
    // REGISTERED sets the flag, NONE leaves it as it was and the remaining values clear it, so
    // REGISTRATION_FAILED and UNREGISTERED both end as false.
    registered = s == RegistrationStateEnum::REGISTERED ? true : s == RegistrationStateEnum::NONE ? registered : false;
    // The loop runs over a copy, because a listener that removes itself inside the callback would
    // otherwise invalidate the iterators of the vector being walked.
    for (auto* l : std::vector(listeners)) l->registrationStateChanged({s, std::nullopt});
  }
  void transport(TransportStateEnum s) {
    // CONNECTING matches neither condition and keeps the flag, yet the listeners are still told
    // about it.
    if (s == TransportStateEnum::CONNECTED) connected = true;
    if (s == TransportStateEnum::DISCONNECTED) connected = false;
    for (auto* l : std::vector(listeners)) l->transportStateChanged({s, std::nullopt});
  }
  void callStarts() {
    // The call lives on the stack just for this loop, so a listener must not keep its address. No
    // flag changes here: a button that turns green on this event does so although isRegistered()
    // may still be false.
    sip::Call call(QStringLiteral("c-1"), nullptr, true);
    for (auto* l : std::vector(listeners)) l->callStateChanged(call, {sip::CallStateEnum::CALL_INITIATION, std::nullopt});
  }
};

class CallButtonTest : public ::testing::Test {
 protected:
  // The clock has to stand before scoped, which takes it as its argument; destruction runs in
  // reverse, so scoped is gone while the clock still exists.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  FakeCallManager manager;
  sip::ManualConnectivitySource online;

  void SetUp() override { online.setOnline(true); }
  // The pause is relative to the present moment: two calls of at(4000) end at 8000 ms.
  void at(int ms) { clock.advance(Millis(ms)); }
  static char colour(const CallButtonBloc& b) { return b.state() == CallButtonState::CallButtonEnabled ? 'G' : 'g'; }
};

// Each step happens after the given pause; then the colour is read.
struct Step {
  int afterMs;
  // An empty function means the step just lets time pass; the runner tests for that before calling
  // it.
  std::function<void(FakeCallManager&, sip::ManualConnectivitySource&)> act;
  char colour;  // 'G' green, 'g' grey
};
struct Timeline {
  // The name becomes the suffix of the generated test, so it must be unique in the table and made
  // of letters, digits or underscores.
  const char* name;
  bool startRegistered;
  std::vector<Step> steps;
};

class CallButtonTimelines : public CallButtonTest, public ::testing::WithParamInterface<Timeline> {};

TEST_P(CallButtonTimelines, FollowTheChecks) {
  // The flag is written directly, without an event, and before the bloc exists. The bloc's first
  // state therefore comes from it: an unregistered start is grey at 0 ms, with no 5 s of grace.
  manager.registered = GetParam().startRegistered;
  CallButtonBloc bloc(manager, &online);
  int i = 0;
  for (const Step& s : GetParam().steps) {
    at(s.afterMs);
    if (s.act) s.act(manager, online);
    // Advancing by zero lets work due at this moment run without moving the clock, so the pauses
    // of the later steps still add up exactly.
    at(0);
    EXPECT_EQ(colour(bloc), s.colour) << "step " << i;
    ++i;
  }
}

// These two touch the connectivity source alone. The manager stays registered and connected, so a
// grey in the offline cases comes from the network and not from the SIP side.
const auto offline = [](FakeCallManager&, sip::ManualConnectivitySource& o) { o.setOnline(false); };
const auto onlineAgain = [](FakeCallManager&, sip::ManualConnectivitySource& o) { o.setOnline(true); };

// Pauses add up along a row. In reconnectWhileOffline the network goes at 0 ms, the grey comes at
// 5000, CONNECTED arrives at 6000 and turns the button green, it is still green at 10999 and grey
// at 11000. In flapWithinFiveSeconds the network is back at 3000 and the colour is read at 5500,
// just after the first wait would have ended at 5000, so a recheck left running with a stale
// result would show.
INSTANTIATE_TEST_SUITE_P(
    Table, CallButtonTimelines,
    ::testing::Values(
        Timeline{"readyStaysGreen", true, {{0, nullptr, 'G'}, {10000, nullptr, 'G'}}},
        Timeline{"notRegisteredStartsGrey", false, {{0, nullptr, 'g'}, {6000, nullptr, 'g'}}},
        // Offline: green for 5 s, then grey; back online: green at once.
        Timeline{"offlineFiveSeconds",
                 true,
                 {{0, offline, 'G'}, {4999, nullptr, 'G'}, {1, nullptr, 'g'}, {1000, onlineAgain, 'G'}}},
        // Offline and online again within 5 s: green throughout.
        Timeline{"flapWithinFiveSeconds",
                 true,
                 {{0, offline, 'G'}, {3000, onlineAgain, 'G'}, {2500, nullptr, 'G'}, {10000, nullptr, 'G'}}},
        // A failed registration: grey 5 s later unless REGISTERED comes first.
        Timeline{"registrationFails",
                 true,
                 {{0, [](FakeCallManager& m, auto&) { m.registration(RegistrationStateEnum::REGISTRATION_FAILED); }, 'G'},
                  {5000, nullptr, 'g'},
                  {100, [](FakeCallManager& m, auto&) { m.registration(RegistrationStateEnum::REGISTERED); }, 'G'}}},
        Timeline{"registeredAgainInTime",
                 true,
                 {{0, [](FakeCallManager& m, auto&) { m.registration(RegistrationStateEnum::UNREGISTERED); }, 'G'},
                  {2000, [](FakeCallManager& m, auto&) { m.registration(RegistrationStateEnum::REGISTERED); }, 'G'},
                  {8000, nullptr, 'G'}}},
        // The transport reconnects while the computer is offline: green at once,
        // grey 5 s later.
        Timeline{"reconnectWhileOffline",
                 true,
                 {{0, offline, 'G'},
                  {5000, nullptr, 'g'},
                  {1000, [](FakeCallManager& m, auto&) { m.transport(TransportStateEnum::CONNECTED); }, 'G'},
                  {4999, nullptr, 'G'},
                  {1, nullptr, 'g'}}},
        Timeline{"transportDrops",
                 true,
                 {{0, [](FakeCallManager& m, auto&) { m.transport(TransportStateEnum::DISCONNECTED); }, 'G'},
                  {5000, nullptr, 'g'}}},
        // A call starting turns a grey button green.
        Timeline{"callInitiation",
                 false,
                 {{0, nullptr, 'g'}, {6000, [](FakeCallManager& m, auto&) { m.callStarts(); }, 'G'}}},
        // NONE and CONNECTING change nothing.
        Timeline{"noneAndConnecting",
                 false,
                 {{0, [](FakeCallManager& m, auto&) {
                     // Both events reach the listener but leave the fake's flags alone. The button
                     // must stay grey here, whereas the CONNECTED event in reconnectWhileOffline
                     // turns it green at once even though the computer is offline.
                     m.registration(RegistrationStateEnum::NONE);
                     m.transport(TransportStateEnum::CONNECTING);
                   }, 'g'}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first check at 0 ms would end its wait at 5000; the second at 4000 moves the end to 9000.
// Green at 8000 shows that the first wait was dropped, and grey at 9000 that the second one counts
// in full.
TEST_F(CallButtonTest, EveryNewCheckRestartsTheFiveSeconds) {
  CallButtonBloc bloc(manager, &online);
  online.setOnline(false);
  at(4000);
  manager.registration(RegistrationStateEnum::UNREGISTERED);  // a second check
  at(4000);
  EXPECT_EQ(colour(bloc), 'G');
  at(1000);
  EXPECT_EQ(colour(bloc), 'g');
}

TEST_F(CallButtonTest, ClosingRemovesTheListenerAndNoRecheckFires) {
  auto bloc = std::make_unique<CallButtonBloc>(manager, &online);
  ASSERT_EQ(manager.listeners.size(), 1u);
  online.setOnline(false);
  // A recheck has to be waiting before close(), or its absence afterwards would prove nothing.
  ASSERT_TRUE(bloc->hasPendingRecheck());
  int changes = 0;
  QObject::connect(bloc.get(), &core::bloc::StateHolderBase::stateChanged, [&] { ++changes; });
  // The bloc is closed but not destroyed, so a late state change would still be emitted and
  // counted in changes.
  bloc->close();
  EXPECT_TRUE(manager.listeners.empty());
  EXPECT_FALSE(bloc->hasPendingRecheck());
  at(10000);
  // Connectivity changes once more after the wait has passed: a closed bloc that still listened
  // would react here with a state change or a new timer.
  online.setOnline(true);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(CallButtonTest, WithoutAUserAgentTheButtonIsGrey) {
  manager.ua = false;
  CallButtonBloc bloc(manager, &online);
  EXPECT_EQ(colour(bloc), 'g');
  // Six seconds go past the 5 s limit, so the second reading shows that no later recheck lifts the
  // grey.
  at(6000);
  EXPECT_EQ(colour(bloc), 'g');
}

// ---- The widget.

class CallButtonWidgetTest : public CallButtonTest {
 protected:
  // CallButton gets just the call type and the action in its constructor, so the manager, the
  // connectivity and the tracker reach it through static hooks. They must be set before a test
  // builds a button; the tracker found there is saved first so that it can be put back.
  void SetUp() override {
    CallButtonTest::SetUp();
    dial::CallButton::callManagerOverride() = &manager;
    dial::CallButton::connectivityOverride() = &online;
    saved_ = dial::CallButton::tracker();
    dial::CallButton::tracker() = [this](const QString& e, const QString& p) { tracked << e + "|" + p; };
  }
  // The hooks outlive the fixture. Left in place, they would point at members of a destroyed
  // object, and the tracker would call through a dead this.
  void TearDown() override {
    dial::CallButton::callManagerOverride() = nullptr;
    dial::CallButton::connectivityOverride() = nullptr;
    dial::CallButton::tracker() = saved_;
  }
  QStringList tracked;
  dial::CallButton::Tracker saved_;
};

TEST_F(CallButtonWidgetTest, AGreyPressReportsAndRunsTheActionLikeAGreenOne) {
  for (bool registered : {true, false}) {
    manager.registered = registered;
    tracked.clear();
    int pressed = 0;
    dial::CallButton button(dial::CallType::Normal, [&] { ++pressed; });
    button.resize(button.size());
    const QImage img = button.grab().toImage();
    // The sample is taken halfway across and 20 pixels down. rgba() packs alpha, red, green and
    // blue, so 0xFF00AA7B is opaque with red 00, green AA and blue 7B.
    const QColor centre = img.pixelColor(img.width() / 2, 20);
    EXPECT_EQ(centre.rgba(), registered ? 0xFF00AA7Bu : 0xFF818181u) << "green when registered, grey otherwise";
    button.press();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(tracked, QStringList{"Initiate Call|keypad"});
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Call button"));
  }
  EXPECT_TRUE(manager.listeners.empty());  // both buttons left the call manager
}

// The keypad says in words what the grey means, for a lost link and for a lost network
// alike, and takes it back the moment the button turns green.
TEST_F(CallButtonWidgetTest, TheKeypadSaysSoWhileTheButtonIsGrey) {
  struct Case {
    const char* name;
    std::function<void()> lose, restore;
  };
  // restore undoes lose on the same shared manager or source, which brings the second pass back to
  // a ready softphone at its start.
  const std::vector<Case> cases{
      {"the SIP link", [this] { manager.transport(TransportStateEnum::DISCONNECTED); },
       [this] { manager.transport(TransportStateEnum::CONNECTED); }},
      {"the network", [this] { online.setOnline(false); }, [this] { online.setOnline(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page works with pointers to these ports, so they are declared before it and are
    // destroyed after it.
    dial::DialPorts dialPorts;
    dial::DialPagePorts pagePorts;
    pagePorts.dial = &dialPorts;
    dial::DialPadWidget page(pagePorts);
    auto* line = page.findChild<QLabel*>(QStringLiteral("connectionLine"));
    ASSERT_NE(line, nullptr);
    auto* button = page.findChild<dial::CallButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(line->text(), QString());
    c.lose();
    clock.advance(Millis(4999));
    EXPECT_EQ(line->text(), QString()) << "a flap shorter than 5 s says nothing";
    clock.advance(Millis(1));
    EXPECT_EQ(button->bloc().state(), CallButtonState::CallButtonDisabled);
    EXPECT_EQ(line->text(), QStringLiteral("No connection to the phone server"));
    c.restore();
    // The clock is not advanced after restore(), so the button and the line must both change
    // within that call.
    EXPECT_EQ(button->bloc().state(), CallButtonState::CallButtonEnabled);
    EXPECT_EQ(line->text(), QString());
  }
}

TEST(CallTypeText, NamesTheMember) { EXPECT_EQ(dial::toString(dial::CallType::Normal), QStringLiteral("CallType.Normal")); }

}  // namespace
