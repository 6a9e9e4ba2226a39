// The dial page: which view a state shows, the number field cleared after the
// frame for the listed states, nothing redrawn for an equal state, the
// participant of a typed number, and the name search on the virtual clock.

#include "../../../components/ui_fixture.h"
#include "dial_test_support.h"
#include "components/number_input.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "components/tween.h"
#include "sip/connectivity_source.h"
#include "utils/user_locale_provider.h"
#include "widgets/keypad_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLayout>

namespace {

using dial::DialPageState;
using dial::DialStateKind;
using dial::DialViewFacts;
using dial::DialViewKind;

// ---- The view choice.

struct ChoiceCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // letters, digits or underscores.
  const char* name;
  DialViewFacts facts;
  DialViewKind view;
  // Depends on the state kind alone, unlike the view, which also needs the number of calls, the
  // direction of the first and the confirmation.
  bool clears;
};

class ViewChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Checks two separate decisions for the same facts, the view to show and whether the number field
// is emptied. On a mismatch the name of the view actually chosen is printed.
TEST_P(ViewChoice, FollowsTheStateClass) {
  EXPECT_EQ(dial::chooseDialView(GetParam().facts), GetParam().view)
      << dial::viewName(dial::chooseDialView(GetParam().facts)).toStdString();
  EXPECT_EQ(dial::clearsNumberField(GetParam().facts.kind), GetParam().clears);
}

// The facts are listed as kind, call count, first call inbound, current call confirmed; those left
// out keep their defaults. The ringing view needs at least two calls, an inbound first one and an
// unconfirmed current one: {conference, 2, true, false} rings, whereas {connected, 2, false,
// false} and {accepted, 1, true, false} both give the connected view. Clearing follows the kind,
// so connecting clears in either view and conference in neither.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChoice,
    ::testing::Values(
        ChoiceCase{"initial", {DialStateKind::CallInitialState}, DialViewKind::dialPad, false},
        ChoiceCase{"nameSearched", {DialStateKind::ContactNameSearchedState}, DialViewKind::dialPad, false},
        ChoiceCase{"failed", {DialStateKind::CallFailedState}, DialViewKind::dialPad, true},
        ChoiceCase{"reset", {DialStateKind::CallResetState}, DialViewKind::dialPad, true},
        ChoiceCase{"ended", {DialStateKind::CallEndedState}, DialViewKind::dialPad, true},
        ChoiceCase{"other", {DialStateKind::Other}, DialViewKind::dialPad, false},
        ChoiceCase{"inboundNotification", {DialStateKind::CallInboundConnectingNotificationState, 1, true, false},
                   DialViewKind::callInboundNotificationConnecting, false},
        ChoiceCase{"deskPhone", {DialStateKind::C2CDeskPhoneCallInitiatedState}, DialViewKind::deskPhoneCallConnecting,
                   false},
        ChoiceCase{"connectingOne", {DialStateKind::CallConnectingState, 1, false, false}, DialViewKind::callConnecting,
                   true},
        // Two calls, the first outbound: still the connecting view.
        ChoiceCase{"connectingTwoFirstOutbound", {DialStateKind::CallConnectingState, 2, false, false},
                   DialViewKind::callConnecting, true},
        ChoiceCase{"connectingSecondRings", {DialStateKind::CallConnectingState, 2, true, false},
                   DialViewKind::callInboundWhileIncall, true},
        ChoiceCase{"connectedOne", {DialStateKind::CallConnectedState, 1, false, true}, DialViewKind::callConnected, true},
        ChoiceCase{"acceptedOne", {DialStateKind::CallAcceptedState, 1, true, false}, DialViewKind::callConnected, false},
        ChoiceCase{"confirmedOne", {DialStateKind::CallConfirmedState, 1, false, true}, DialViewKind::callConnected, true},
        ChoiceCase{"conferenceOne", {DialStateKind::CallConferenceState, 1, false, true}, DialViewKind::callConnected,
                   false},
        // Two calls, the first inbound and the current one unconfirmed: the second call rings.
        ChoiceCase{"conferenceSecondRings", {DialStateKind::CallConferenceState, 2, true, false},
                   DialViewKind::callInboundWhileIncall, false},
        ChoiceCase{"connectedSecondRings", {DialStateKind::CallConnectedState, 3, true, false},
                   DialViewKind::callInboundWhileIncall, true},
        // Confirmed current call: the connected view, whatever rings.
        ChoiceCase{"conferenceConfirmed", {DialStateKind::CallConferenceState, 2, true, true}, DialViewKind::callConnected,
                   false},
        ChoiceCase{"connectedFirstOutbound", {DialStateKind::CallConnectedState, 2, false, false},
                   DialViewKind::callConnected, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The page.

DialPageState state(DialStateKind kind, qint64 stamp, int calls = 0, bool firstInbound = false, bool confirmed = false) {
  // Builds a page state for the tests below. hasCall is derived from the count so that the two
  // cannot contradict each other, and the stamp is left to the caller because states that differ
  // only in it count as different.
  DialPageState s;
  s.facts = {kind, calls, firstInbound, confirmed};
  s.hasCall = calls > 0;
  s.stampMicros = stamp;
  return s;
}

// Builds the real page on faked ports. Calls and searches are recorded in lists, and a test may
// set answer to have each search reply with a state.
class DialPageTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The call button's manager, connectivity source and tracker are static, shared by every
    // button in the process. They are replaced before a page exists, and the tracker is saved and
    // emptied so that a test starts without traces of an earlier one.
    dial::CallButton::callManagerOverride() = &manager;
    dial::CallButton::connectivityOverride() = &online;
    saved_ = dial::CallButton::tracker();
    dial::CallButton::tracker() = {};
    ports.makeCall = [this](const Json& p) { calls.push_back(p); };
    // The reply is given inside the search call itself. While makePage is still running the page's
    // constructor, page is not yet assigned, so a search made at that point is recorded but gets
    // no answer.
    ports.searchName = [this](const QString& t) {
      searches << t;
      // The call state machine's answer, as far as this page needs it.
      if (answer && page) page->setState(answer(t));
    };
    ports.currentUser = [] {
      auth::User u;
      u.role = QStringLiteral("SUPERVISOR");
      return std::optional<auth::User>(u);
    };
    // The page ports hold a pointer to dialPorts, so a test can change dialPorts later without
    // wiring the ports again.
    ports.dial = &dialPorts;
  }
  void TearDown() override {
    // The page goes first, while the overrides its call button may use are still in place; only
    // then are they withdrawn and the tracker restored. Deleting is harmless for tests that never
    // made a page, as the pointer is then null.
    delete page;
    dial::CallButton::callManagerOverride() = nullptr;
    dial::CallButton::connectivityOverride() = nullptr;
    dial::CallButton::tracker() = saved_;
    UiTest::TearDown();
  }
  // Overwrites page without deleting what it pointed to, so a test that needs a second page has to
  // delete the first one itself.
  dial::DialPadWidget* makePage() {
    page = new dial::DialPadWidget(ports, window.get());
    page->setGeometry(0, 0, 400, 700);
    page->show();
    settle();
    return page;
  }
  void type(const QString& digits) { kqtest::typeDigits(page->numberField(), digits); }

  kqtest::RegisteredCallButtonManager manager;
  sip::ManualConnectivitySource online;
  dial::CallButton::Tracker saved_;
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  dial::DialPorts dialPorts;
  dial::DialPagePorts ports;
  dial::DialPadWidget* page = nullptr;
  std::vector<Json> calls;
  QStringList searches;
  std::function<DialPageState(const QString&)> answer;
  // Tests raise this before making a state, so that each new state differs from the previous one
  // even when everything else is equal.
  qint64 stamp = 1;
};

TEST_F(DialPageTest, StartsOnTheKeypadWithAnEmptySearchAndTheFieldFocused) {
  makePage();
  EXPECT_EQ(searches, QStringList{""});
  EXPECT_EQ(page->currentView(), DialViewKind::dialPad);
  // Advancing by zero moves no time but runs what is already due; the focus is only checked after
  // that.
  advance(0);
  EXPECT_TRUE(page->numberField()->hasFocus());
  EXPECT_EQ(page->currentUser()->role, QStringLiteral("SUPERVISOR"));
}

// Sets a connected state while the field holds digits, and then the very same state again. The
// text must survive the first build and go only when the clock is turned.
TEST_F(DialPageTest, ConnectedClearsTheFieldAfterTheFrameAndAnEqualStateRedrawsNothing) {
  makePage();
  page->numberController().setText(QStringLiteral("5551234"));
  const DialPageState connected = state(DialStateKind::CallConnectedState, 10, 1, false, true);
  page->setState(connected);
  EXPECT_EQ(page->currentView(), DialViewKind::callConnected);
  EXPECT_EQ(page->numberController().text(), QStringLiteral("(555) 123-4"));  // not inside the build
  advance(0);
  EXPECT_EQ(page->numberController().text(), QString());
  // Taken after the clearing, so that later differences can only come from the second setState.
  const int builds = page->builds();
  QWidget* view = page->currentViewWidget();
  // This text acts as a probe: if the equal state were handled as new, the deferred clearing would
  // empty the field and the last check would fail.
  page->numberController().setText(QStringLiteral("12"));
  page->setState(connected);  // same fields, same time stamp
  advance(0);
  EXPECT_EQ(page->builds(), builds);
  EXPECT_EQ(page->currentViewWidget(), view);
  EXPECT_EQ(page->numberController().text(), QStringLiteral("12"));
  // The same state made later is a new state.
  page->setState(state(DialStateKind::CallConnectedState, 11, 1, false, true));
  // Only the stamp moved, from 10 to 11, and that must cause exactly one more build.
  EXPECT_EQ(page->builds(), builds + 1);
}

TEST_F(DialPageTest, AcceptedAndConferenceLeaveTheField) {
  makePage();
  for (DialStateKind k : {DialStateKind::CallAcceptedState, DialStateKind::CallConferenceState}) {
    page->numberController().setText(QStringLiteral("123"));
    // One call is enough for the connected view here, and the raised stamp makes each round a new
    // state.
    page->setState(state(k, ++stamp, 1));
    // Gives a deferred clearing the chance to run; without this step the text would still be there
    // even if these states did clear the field.
    advance(0);
    EXPECT_EQ(page->currentView(), DialViewKind::callConnected);
    EXPECT_EQ(page->numberController().text(), QStringLiteral("123"));
  }
}

TEST_F(DialPageTest, TheDeskPhoneViewComesAndTheKeypadReturnsWithTheNextInitialState) {
  makePage();
  DialPageState desk = state(DialStateKind::C2CDeskPhoneCallInitiatedState, 5);
  // The desk phone view gets its party from the state's participants, which the state helper
  // leaves empty.
  desk.participants.emplace_back(QStringLiteral("+12125550100"), QString(), QString(), QStringLiteral("+1 (212) 555-0100"),
                                 std::nullopt, models::ParticipantTypeEnum::Anonymous);
  page->setState(desk);
  EXPECT_EQ(page->currentView(), DialViewKind::deskPhoneCallConnecting);
  EXPECT_EQ(page->currentViewWidget()->objectName(), QStringLiteral("DeskPhoneCallConnecting"));
  EXPECT_TRUE(page->animationController()->isRunning());
  page->setState(state(DialStateKind::CallInitialState, 6));
  EXPECT_EQ(page->currentView(), DialViewKind::dialPad);
  // The animation belongs to the page and outlives the view, so going back to the keypad has to
  // stop it.
  EXPECT_FALSE(page->animationController()->isRunning());
}

// Shows the same kind of state before and after a builder is registered. Registering does not
// touch the view already on screen; the builder is used when the next state arrives, which is why
// the second state carries stamp 8 instead of 7.
TEST_F(DialPageTest, UnregisteredCallViewsShowALabelledPlaceholderAndRegisteredOnesAreBuilt) {
  makePage();
  page->setState(state(DialStateKind::CallConnectingState, 7, 1));
  EXPECT_EQ(page->currentViewWidget()->objectName(), QStringLiteral("placeholder_callConnecting"));
  // The builder must create its widget under the given parent, since that is what owns it.
  dial::DialViewRegistry::registerView(DialViewKind::callConnecting, [](const DialPageState&, Tween*, QWidget* parent) {
    auto* w = new QLabel(QStringLiteral("connecting view"), parent);
    w->setObjectName(QStringLiteral("registered"));
    return w;
  });
  page->setState(state(DialStateKind::CallConnectingState, 8, 1));
  EXPECT_EQ(page->currentViewWidget()->objectName(), QStringLiteral("registered"));
  // The registry is static, so the builder is taken out again; other tests expect the view without
  // it.
  dial::DialViewRegistry::unregisterView(DialViewKind::callConnecting);
}

TEST_F(DialPageTest, TheNameSearchRunsOnceAfterTheLastKeyAndShowsTheName) {
  // Only 911 gets a name here; any other number is answered with an empty one. The raised stamp
  // keeps two answers with the same name from counting as equal.
  answer = [this](const QString& t) {
    DialPageState s = state(DialStateKind::ContactNameSearchedState, ++stamp);
    s.contactName = t == QLatin1String("911") ? QStringLiteral("Emergency Call") : QString();
    return s;
  };
  makePage();
  // Drops the empty search made when the page starts, so that only searches caused by typing are
  // counted.
  searches.clear();
  type(QStringLiteral("91"));
  // The search waits 400 ms after the last key. The 1 typed at 300 ms starts the wait again, so
  // nothing has run 399 ms later, which is 699 ms after the first keys, and one more millisecond
  // brings a single search for 911, never one for 91.
  advance(300);
  type(QStringLiteral("1"));
  advance(399);
  EXPECT_TRUE(searches.isEmpty());
  advance(1);
  EXPECT_EQ(searches, QStringList{"911"});
  // The label is fetched once and read again after the second answer, so this relies on a name
  // state updating the keypad view in place.
  auto* line = page->findChild<QLabel*>(QStringLiteral("nameLine"));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), QStringLiteral("Emergency Call"));
  // Six digits: an empty name line, still shown.
  page->numberController().setText(QStringLiteral("123456"));
  // Text set through the controller starts the same wait as typed keys do.
  advance(400);
  EXPECT_EQ(searches.last(), QStringLiteral("123456"));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), QString());
  // The typed number survives a name state.
  EXPECT_EQ(page->numberController().text(), QStringLiteral("123456"));
}

// With the name "Ann Lee" found, 1234 keeps its number, gets the name and is labelled "Ext: 1234".
// The longer 5551234 is put in dialling form as +15551234 and its first name stays empty, so the
// found name must not leak into it. Both are sent as ANONYMOUS.
TEST_F(DialPageTest, AShortNumberCallsAColleagueNamedAfterTheNameFoundALongOneTheNumber) {
  makePage();
  DialPageState named = state(DialStateKind::ContactNameSearchedState, 3);
  named.contactName = QStringLiteral("Ann Lee");
  page->setState(named);
  page->handleMakeCall(QStringLiteral("1234"));
  page->handleMakeCall(QStringLiteral("5551234"));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["number"], "1234");
  EXPECT_EQ(calls[0]["firstName"], "Ann Lee");
  EXPECT_EQ(calls[0]["participantType"], "ANONYMOUS");
  EXPECT_EQ(calls[0]["formattedPhoneNumber"], "Ext: 1234");
  EXPECT_EQ(calls[1]["number"], "+15551234");
  EXPECT_EQ(calls[1]["firstName"], "");
  EXPECT_EQ(calls[1]["participantType"], "ANONYMOUS");
}

TEST_F(DialPageTest, EnterOnAnEmptyFieldStillPlacesTheCall) {
  makePage();
  // The call is placed on the release of the key, so no press event is sent.
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(page->numberField(), &up);
  ASSERT_EQ(calls.size(), 1u);
  // The fallback "?" tells a missing number apart from an empty one: the key must be there and
  // hold an empty string.
  EXPECT_EQ(calls[0].value("number", std::string("?")), "");
}

TEST_F(DialPageTest, KeysAre72By70AndATallWindowGetsSpacers) {
  makePage();
  auto* key = page->findChild<QWidget*>(QStringLiteral("key_5"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->size(), QSize(72, 70));
  auto* callButton = page->findChild<dial::CallButton*>();
  // Remembered at a height of 700 to show later that the call button moves down in a taller
  // window.
  const int shortY = callButton->mapTo(page, QPoint(0, 0)).y();
  // Both are resized because the page was given a fixed geometry by makePage and is not laid out
  // by the window.
  window->resize(400, 1000);
  page->setGeometry(0, 0, 400, 1000);
  settle();
  const int keypadBottom = page->findChild<KeypadWidget*>()->geometry().bottom();
  const int rowTop = callButton->mapTo(page, QPoint(0, 0)).y();
  // QRect::bottom is top + height - 1, so this difference is one more than the free rows between
  // the two; the limit of 49 leaves some room for rounding.
  EXPECT_GE(rowTop - keypadBottom, 50 - 1);  // 5 % of 1000
  EXPECT_GT(rowTop, shortY);
}

}  // namespace

namespace {

TEST_F(DialPageTest, ARootThatGoesAwayHandsThePageBackWithItsNumberAndView) {
  // Made without a parent and kept apart from the fixture's page member, so TearDown does not
  // delete it and the test has to.
  auto* kept = new dial::DialPadWidget(ports);
  {
    // The root takes the page over as its child for the length of this block. On leaving it, the
    // root must release the page before Qt deletes its children, or the page would die with it.
    dial::DialPadRoot first(kept, window.get());
    first.setGeometry(0, 0, 400, 700);
    first.show();
    kept->numberController().setText(QStringLiteral("5551234"));
    kept->setState(state(DialStateKind::C2CDeskPhoneCallInitiatedState, 40));
  }
  // Another tab was chosen: the root is gone, the page is not.
  EXPECT_EQ(kept->parent(), nullptr);
  // A page without a parent would be a window of its own if it stayed visible, so it has to be
  // hidden on the way out.
  EXPECT_FALSE(kept->isVisible());
  dial::DialPadRoot second(kept, window.get());
  second.setGeometry(0, 0, 400, 700);
  second.show();
  settle();
  EXPECT_EQ(second.dialPad(), kept);
  EXPECT_TRUE(kept->isVisible());
  EXPECT_EQ(kept->numberController().text(), QStringLiteral("(555) 123-4"));
  EXPECT_EQ(kept->currentView(), DialViewKind::deskPhoneCallConnecting);
  // The page is taken out of the layout and freed from its parent before it is deleted, so that
  // the root, destroyed after this, no longer has anything to do with it.
  second.layout()->removeWidget(kept);
  kept->setParent(nullptr);
  delete kept;
}

// Going to the keypad while it is shown (a call starting) builds the new root
// before the old one slides away: the old root must not take the page with it.
TEST_F(DialPageTest, AnOldRootDeletedAfterTheNewOneTookThePageLeavesItShown) {
  auto* kept = new dial::DialPadWidget(ports);
  auto* first = new dial::DialPadRoot(kept, window.get());
  first->setGeometry(0, 0, 400, 700);
  first->show();
  // Building the second root moves the page away from the first while the first still exists, so
  // from here on both roots know the page but only the second is its parent.
  dial::DialPadRoot second(kept, window.get());
  second.setGeometry(0, 0, 400, 700);
  second.show();
  // The first root must notice that the page is no longer its child and leave it alone; handing it
  // back at this point would strip it from the second root and hide it.
  delete first;
  settle();
  EXPECT_EQ(kept->parentWidget(), &second);
  EXPECT_TRUE(kept->isVisible());
  second.layout()->removeWidget(kept);
  kept->setParent(nullptr);
  delete kept;
}

}  // namespace

namespace {

// Answers the padding question from a plain flag, so a test can choose either layout.
class FakeLiveFeed final : public dial::LiveFeedPaddingSource {
 public:
  bool adjust = false;
  bool isAdjustTopPadding() const override { return adjust; }
};

// Builds a page once without and once with the adjustment; the number field starts at the top edge
// in the first round and 36 pixels lower in the second.
TEST_F(DialPageTest, AnAgentWithALiveFeedCallGetsTheTopSpacer) {
  for (bool adjust : {false, true}) {
    FakeLiveFeed feed;
    feed.adjust = adjust;
    dialPorts.liveFeed = &feed;
    // makePage would overwrite the pointer and leave the first round's page in the window. In the
    // first round the pointer is null and nothing happens.
    delete page;
    makePage();
    auto* field = page->numberField();
    EXPECT_EQ(field->mapTo(page, QPoint(0, 0)).y(), adjust ? 36 : 0) << adjust;
    // The feed lives only for this round, so the pointer to it is cleared before it goes out of
    // scope.
    dialPorts.liveFeed = nullptr;
  }
}

}  // namespace
