// The views before an answer and the view of a second call ringing during a call:
// their texts and buttons for each kind of call, and what each button sends, when,
// and for which call.

#include "in_call_fixture.h"

#include "components/tween.h"
#include "features/dial/presentation/widgets/badges/add2call_connecting_hold_badge.h"
#include "features/dial/presentation/widgets/connecting/call_connecting.h"
#include "features/dial/presentation/widgets/in_call/call_inbound_while_incall.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"

namespace {

using bloc::CallConnectingState;
using dial::CallFacts;
using kqtest::party;
using D = sip::CallDirectionEnum;

// Builds the facts of a call in PROGRESS. isMwb is derived from mwbMode, so "WHISPER" marks a
// monitoring leg and the empty default an ordinary call. The string has to be tested before it is
// moved into the facts two statements later.
CallFacts ringing(D d, bool queue = false, QString mwbMode = {}) {
  CallFacts f;
  f.direction = d;
  f.state = sip::CallStateEnum::PROGRESS;
  f.isQueueCall = queue;
  f.isMwb = !mwbMode.isEmpty();
  f.mwbMode = std::move(mwbMode);
  return f;
}

// The views under test share `ports` and `current` with the fixture. Tests change `current`
// between a tap and advance(0) to find out whether a deferred handler uses the call it was built
// with or the one in the state by then.
class Connecting : public kqtest::InCallTest {
 protected:
  // Sets `current` before building the view, so the state its handlers look up matches the one
  // drawn. A test that needs the two to differ assigns `current` again afterwards.
  dial::CallConnectingView* view(const bloc::CallBlocState& s) {
    current = s;
    return show(new dial::CallConnectingView(s, ports, &ring));
  }
  QString text(QWidget* v, const char* name) {
    auto* l = v->findChild<dial::ElidedLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
  // Lent to the views by pointer. No test starts it, so ring.isRunning() shows that building the
  // view did.
  Tween ring{3000};
};

// What each kind of call shows: the header, the queue line, and the buttons.
struct ShownCase {
  // Becomes the suffix of the generated test's name, so it has to be unique in its table and made
  // of letters and digits.
  const char* name;
  CallFacts facts;
  QString queueName;
  QString header;
  QString queueLine;
  QStringList buttons;  // by accessibility label, as present
  const char* decline;  // the event the red button sends (after the frame)
};
// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one Connecting already has.
class ConnectingShows : public Connecting, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ConnectingShows, TheHeaderAndTheButtonsOfItsKindOfCall) {
  const ShownCase& k = GetParam();
  auto c = call("a", k.facts);
  // Queue names are kept per session: "session-a" is the session of the call made with the id "a".
  // Rows without a queue name insert nothing and expect an empty queue line.
  if (!k.queueName.isEmpty()) queueNames.insert(QStringLiteral("session-a"), k.queueName);
  // The facts in the table hold no participants, so the name and number checked below come from
  // the list in the state.
  auto* v = view(state<CallConnectingState>(c, {c}, {party("Ann", "Lee", "(212) 555-0100")}, sip::CallStateEnum::PROGRESS));
  EXPECT_EQ(v->header(), k.header);
  EXPECT_EQ(labelled(v, QStringLiteral("Connecting header"))->property("text").toString(), k.header);
  EXPECT_EQ(v->queueLine(), k.queueLine);
  EXPECT_EQ(text(v, "name"), QStringLiteral("Ann Lee"));
  EXPECT_EQ(text(v, "number"), QStringLiteral("(212) 555-0100"));
  QStringList present;
  // The labels are collected in the order of this list, not in their order on screen, so the table
  // has to name its buttons in the same order.
  for (const char* b : {"Answer call button", "End call button", "Ignore button"})
    if (labelled(v, QString::fromLatin1(b))) present << QString::fromLatin1(b);
  EXPECT_EQ(present, k.buttons);
  // The ignore button carries no label here.
  EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("Ignore button with label")), nullptr);
  // The red button goes by one of two names, and each row of the table has exactly one of them.
  // Looking up both lets one test body tap it for every row.
  QWidget* red = labelled(v, QStringLiteral("Ignore button")) ? labelled(v, QStringLiteral("Ignore button"))
                                                              : labelled(v, QStringLiteral("End call button"));
  tap(red);
  EXPECT_TRUE(sent.empty());
  // A tap only queues the action. Advancing by zero runs what is queued without moving the clock,
  // hence the empty `sent` before and the single event after.
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{QString::fromLatin1(k.decline)});
  EXPECT_EQ(sentCall(0), c);
}

// The red button's label and its event vary separately: a direct caller is turned down through
// "End call button" and a queue caller through "Ignore button", yet both send OnDeclineCallEvent.
// Only the outgoing row sends OnHangupCallEvent.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectingShows,
    ::testing::Values(
        ShownCase{"outgoing", ringing(D::OUTBOUND), {}, "CONNECTING...", {}, {"End call button"},
                  "OnHangupCallEvent"},
        ShownCase{"incomingDirect", ringing(D::INBOUND), {}, "INBOUND DIRECT CALL", {},
                  {"Answer call button", "End call button"}, "OnDeclineCallEvent"},
        ShownCase{"incomingQueue", ringing(D::INBOUND, true), QStringLiteral("Support"), "QUEUE CALL",
                  "(Q - Support)", {"Answer call button", "Ignore button"}, "OnDeclineCallEvent"},
        // A monitoring leg whose participant has not come yet is declined, not left silent.
        ShownCase{"monitoringLegWithoutParticipant", ringing(D::INBOUND, false, QStringLiteral("MONITOR")),
                  {}, "INBOUND DIRECT CALL", {}, {"Answer call button", "Ignore button"}, "OnDeclineCallEvent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connecting, TheEndButtonOfAnOutgoingCallIsCentredAndTheIncomingOnesSpread) {
  auto out = call("a", ringing(D::OUTBOUND));
  auto* v = view(state<CallConnectingState>(out, {out}, {}));
  QWidget* end = labelled(v, QStringLiteral("End call button"));
  // mapTo gives the position in the view's own coordinates, however deeply the button is nested in
  // layouts.
  const int centre = end->mapTo(v, end->rect().center()).x();
  EXPECT_NEAR(centre, v->width() / 2, 3);
  EXPECT_EQ(end->height(), 48);
  auto in = call("b", ringing(D::INBOUND));
  auto* w = view(state<CallConnectingState>(in, {in}, {}));
  QWidget* answer = labelled(w, QStringLiteral("Answer call button"));
  QWidget* decline = labelled(w, QStringLiteral("End call button"));
  EXPECT_LT(answer->mapTo(w, QPoint()).x(), w->width() / 3);
  // x() is the left edge, so taking the button's width off the bound requires its right edge to
  // lie past two thirds of the view. In a view 300 wide with a button 48 wide, the left edge must
  // be beyond 152, which puts the right edge beyond 200.
  EXPECT_GT(decline->mapTo(w, QPoint()).x(), 2 * w->width() / 3 - decline->width());
}

// The counterpart of the monitoringLegWithoutParticipant row: once the facts name a participant,
// the same button calls ports.mwbHangUp with that participant and sends no event at all.
TEST_F(Connecting, AMonitoringLegWithItsParticipantLeavesThroughItsHolder) {
  std::vector<QString> left;
  // Set before the view is built, because the view receives `ports` in its constructor.
  ports.mwbHangUp = [&](const bloc::CallPtr&, const sip::MwbParticipant& p) { left.push_back(p.managerId); };
  CallFacts f = ringing(D::INBOUND, false, QStringLiteral("WHISPER"));
  f.mwbParticipants = {sip::MwbParticipant{QStringLiteral("manager-1"), QStringLiteral("d"), sip::MonitorWhisperBargeMode::WHISPER}};
  auto c = call("a", f);
  auto* v = view(state<CallConnectingState>(c, {c}, {}));
  tap(labelled(v, QStringLiteral("Ignore button")));
  advance(0);
  EXPECT_EQ(left, std::vector<QString>{"manager-1"});
  EXPECT_TRUE(sent.empty());
}

TEST_F(Connecting, AnswerTakesTheCallOfTheStateWhenItRuns) {
  auto a = call("a", ringing(D::INBOUND));
  auto* v = view(state<CallConnectingState>(a, {a}, {}));
  tap(labelled(v, QStringLiteral("Answer call button")));
  auto b = call("b", ringing(D::INBOUND));
  // The view was built for `a`, but by the time the queued answer runs the state's current call is
  // `b`. The accept has to go to `b`, even though `a` is still in the list.
  current = state<CallConnectingState>(b, {b, a}, {});
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnAcceptCallEvent"});
  EXPECT_EQ(sentCall(0), b);
  sent.clear();
  tap(labelled(v, QStringLiteral("Answer call button")));
  // The call goes away between the tap and the frame. The queued answer then finds nothing to
  // accept and must send nothing, not fall back on the call the view was built with.
  current = bloc::CallInitialState();
  advance(0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Connecting, MuteAndKeypadTilesActAfterTheFrameAndMuteShowsTheCallMuted) {
  CallFacts f = ringing(D::OUTBOUND);
  // A call that is already muted makes the tile highlighted and turns its tap into
  // OnUnmuteCallEvent. The tracked name is "Mute Call" even so.
  f.isMuted = true;
  auto c = call("a", f);
  auto* v = view(state<CallConnectingState>(c, {c}, {}));
  auto* mute = v->findChild<QAbstractButton*>(QStringLiteral("muteTile"));
  EXPECT_TRUE(mute->property("highlighted").toBool());
  EXPECT_FALSE(v->findChild<QAbstractButton*>(QStringLiteral("keypadTile"))->property("highlighted").toBool());
  tap(mute);
  tap(v->findChild<QAbstractButton*>(QStringLiteral("keypadTile")));
  EXPECT_TRUE(sent.empty());
  advance(0);
  // Both taps were queued before the frame, and they run in the order in which they were made.
  EXPECT_EQ(sentNames(), (QStringList{"OnUnmuteCallEvent", "OnOpenKeypadCallEvent"}));
  EXPECT_EQ(trackedNames(), (QStringList{"Mute Call", "Click OnCall Keypad"}));
  EXPECT_TRUE(ring.isRunning());
}

TEST_F(Connecting, ASecondCallAddedWhileTheFirstIsHeldShowsTheHeldCallsCard) {
  CallFacts held;
  held.direction = D::OUTBOUND;
  held.isConfirmed = true;
  held.isOnHold = true;
  // The participants go on the held call itself. The state below is given an empty list, so the
  // name on the card can only come from the held call's own facts.
  held.sessionParticipants = {party("First", "Callee", "(212) 555-0100")};
  auto first = call("first", held);
  CallFacts second = ringing(D::OUTBOUND);
  second.isAdd2Call = true;
  auto added = call("added", second);
  auto* v = view(state<CallConnectingState>(added, {added, first}, {}));
  auto* card = v->findChild<dial::Add2CallConnectingHoldBadge*>();
  // ASSERT rather than EXPECT, because the lines below dereference the card.
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<dial::ElidedLabel*>(QStringLiteral("name"))->text(), QStringLiteral("First Callee"));
  // The current call is not answered yet: no merge or swap, the hang-up icon for an outgoing call.
  EXPECT_EQ(labelled(card, QStringLiteral("Merge Call Button")), nullptr);
  EXPECT_EQ(labelled(card, QStringLiteral("Swap Button")), nullptr);
  EXPECT_EQ(card->hangUpAsset(), QStringLiteral("assets/images/ic_callend.svg"));
  tap(labelled(card, QStringLiteral("Hangup Button")));
  advance(0);
  // The first call was answered: it is ended, not declined.
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
  // The hang-up on the card acts on the held call it shows, not on `added`, which is the state's
  // current call.
  EXPECT_EQ(sentCall(0), first);
}

TEST_F(Connecting, WithoutParticipantsTheDefaultAvatarShowsAndInfoDoesNothingWithoutACall) {
  // Built directly with a null call. The header falls back to the outgoing text, and the taps on
  // the info and end buttons must get through both the click and the queued action without a call
  // to work on.
  auto* v = view(bloc::CallConnectingState(nullptr, std::nullopt, {}, Json::object(), {}));
  EXPECT_EQ(v->header(), QStringLiteral("CONNECTING..."));
  EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("defaultAvatar")), nullptr);
  tap(v->findChild<QWidget*>(QStringLiteral("infoButton")));
  tap(labelled(v, QStringLiteral("End call button")));
  advance(0);
  EXPECT_TRUE(sent.empty());
}

// ---- An incoming call announced before its INVITE

struct NoticeCase {
  const char* name;
  QString number;
  QString nameCaller;
  std::vector<models::Participant> parties;
  QString shownName;
  QString shownNumber;
  // The expected "medium" property of the number label: true in the rows that show a name above
  // the number, false in the two that show none.
  bool medium;
};
class Notification : public Connecting, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notification, ShowsWhoCallsOverConnecting) {
  const NoticeCase& k = GetParam();
  bloc::CallInboundConnectingNotificationState s({}, k.number, k.nameCaller, Json::object(), k.parties);
  // The view gets only the state and the ring, with no ports to send events through, which is why
  // a single button is expected below.
  auto* v = show(new dial::CallInboundNotificationConnectingView(s, &ring));
  EXPECT_EQ(text(v, "name"), k.shownName);
  EXPECT_EQ(text(v, "number"), k.shownNumber);
  EXPECT_EQ(v->findChild<dial::ElidedLabel*>(QStringLiteral("number"))->property("medium").toBool(), k.medium);
  EXPECT_EQ(text(v, "connecting"), QStringLiteral("Connecting..."));
  EXPECT_EQ(labelled(v, QStringLiteral("Connecting header"))->property("text").toString(), QStringLiteral("INBOUND DIRECT CALL"));
  EXPECT_EQ(v->findChildren<QAbstractButton*>().size(), 1);  // the info button only
  EXPECT_TRUE(ring.isRunning());
}

// The rows follow the fallback. With no number or caller name of its own, the state's first party
// supplies both, giving "Bo Ray". In numberOnly the party has no name either, and the name line
// stays empty instead of repeating the number.
INSTANTIATE_TEST_SUITE_P(
    Table, Notification,
    ::testing::Values(
        NoticeCase{"nameAndNumber", QStringLiteral("(212) 555-0100"), QStringLiteral("Ann Lee"),
                   {party("", "", "(212) 555-0100")}, QStringLiteral("Ann Lee"), QStringLiteral("(212) 555-0100"), true},
        NoticeCase{"numberOnly", QStringLiteral("(212) 555-0100"), {}, {party("", "", "(212) 555-0100")}, {},
                   QStringLiteral("(212) 555-0100"), false},
        NoticeCase{"fromTheParty", {}, {}, {party("Bo", "Ray", "(212) 555-0101")}, QStringLiteral("Bo Ray"),
                   QStringLiteral("(212) 555-0101"), true},
        NoticeCase{"nothing", {}, {}, {}, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A second call ringing during a call

class SecondCall : public Connecting {
 protected:
  // Hides Connecting::view for the tests of this class. It sets `current` in the same way, but
  // this view takes no ring.
  dial::CallInboundWhileIncallView* view(const bloc::CallBlocState& s) {
    current = s;
    return show(new dial::CallInboundWhileIncallView(s, ports));
  }
  // The call in progress (outgoing, answered) and a caller ringing over it.
  void twoCalls(CallFacts caller) {
    // Fills inProgress, ringingCall and `s`, so it has to run before view(s). The ringing call is
    // the state's current call and comes first in the list, with the participants in the same
    // order.
    CallFacts f;
    f.direction = D::OUTBOUND;
    f.isConfirmed = true;
    // Taken from the clock that advance() moves, so a later advance sets the age of this call
    // exactly.
    f.timerStartedAt = core::DateTime::now();
    f.sessionParticipants = {party("Out", "Going", "(212) 555-0100")};
    inProgress = call("inProgress", f);
    // `caller` is a copy, so the participant can be added here, before the call is made from it.
    caller.sessionParticipants = {party("Ring", "Ing", "(212) 555-0177")};
    ringingCall = call("ringing", caller);
    s = state<bloc::CallConnectedState>(ringingCall, {ringingCall, inProgress},
                                        {caller.sessionParticipants.front(), f.sessionParticipants.front()},
                                        sip::CallStateEnum::PROGRESS);
  }
  bloc::CallPtr inProgress;
  bloc::CallPtr ringingCall;
  bloc::CallBlocState s;
};

TEST_F(SecondCall, ShowsTheCallInProgressAboveAndTheCallerBelow) {
  twoCalls(ringing(D::INBOUND));
  auto* v = view(s);
  EXPECT_EQ(text(v, "inProgressName"), QStringLiteral("Out Going"));
  EXPECT_EQ(text(v, "inProgressNumber"), QStringLiteral("(212) 555-0100"));
  EXPECT_EQ(text(v, "callerName"), QStringLiteral("Ring Ing"));
  EXPECT_EQ(text(v, "callerNumber"), QStringLiteral("(212) 555-0177"));
  EXPECT_NE(labelled(v, QStringLiteral("END & ACCEPT")), nullptr);
  EXPECT_NE(labelled(v, QStringLiteral("HOLD & ACCEPT")), nullptr);
  // A direct caller can be sent to voicemail. The Ignore button takes that place for queue callers
  // and monitoring legs, as the tests below show.
  EXPECT_NE(labelled(v, QStringLiteral("Voicemail button")), nullptr);
  EXPECT_EQ(labelled(v, QStringLiteral("Ignore button")), nullptr);
  EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("partyAvatar")), nullptr);
}

TEST_F(SecondCall, TheTimerKeepsCountingTheCallInProgress) {
  twoCalls(ringing(D::INBOUND));
  // Time passes before the view exists, so its first text has to be worked out from
  // timerStartedAt: 42,000 ms give 00:42. The next text comes from the stream's value 43 alone, as
  // the clock does not move again.
  advance(42'000);
  auto* v = view(s);
  auto* timer = v->findChild<dial::CallTimerBadge*>();
  EXPECT_EQ(timer->text(), QStringLiteral("00:42"));
  Q_EMIT streams.callTimerSeconds(43);
  EXPECT_EQ(timer->text(), QStringLiteral("00:43"));
}

TEST_F(SecondCall, AQueueCallerIsIgnoredAndDeclinedAfterTheFrame) {
  twoCalls(ringing(D::INBOUND, true));
  auto* v = view(s);
  // This view keeps the direct-call header for a queue caller, whereas CallConnectingView shows
  // "QUEUE CALL".
  EXPECT_EQ(labelled(v, QStringLiteral("Inbound header"))->property("text").toString(), QStringLiteral("INBOUND DIRECT CALL"));
  EXPECT_EQ(labelled(v, QStringLiteral("Voicemail button")), nullptr);
  tap(labelled(v, QStringLiteral("Ignore button")));
  EXPECT_TRUE(sent.empty());
  // The choice keeps the call it was built with, whatever the state is by then.
  current = bloc::CallInitialState();
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnDeclineCallEvent"});
  EXPECT_EQ(sentCall(0), ringingCall);
}

TEST_F(SecondCall, EndAndAcceptActsAtOnceHoldAndAcceptAfterTheFrameBothOnTheCallOfTheStateThen) {
  twoCalls(ringing(D::INBOUND));
  auto* v = view(s);
  tap(labelled(v, QStringLiteral("END & ACCEPT")));
  // Checked without an advance: END & ACCEPT sends its event inside the tap itself.
  EXPECT_EQ(sentNames(), QStringList{"OnEndCallAndAcceptCallEvent"});
  EXPECT_EQ(sentCall(0), ringingCall);
  tap(labelled(v, QStringLiteral("HOLD & ACCEPT")));
  // Still one event, because HOLD & ACCEPT is only queued. The state changes before the frame, so
  // the hold goes to `newer` and not to the call that was ringing at the tap.
  EXPECT_EQ(sent.size(), 1u);
  auto newer = call("newer", ringing(D::INBOUND));
  current = state<bloc::CallConnectedState>(newer, {newer, inProgress}, {});
  advance(0);
  EXPECT_EQ(sentNames(), (QStringList{"OnEndCallAndAcceptCallEvent", "OnHoldCallAndAcceptCallEvent"}));
  EXPECT_EQ(sentCall(1), newer);
}

TEST_F(SecondCall, ACallerWithoutANameGetsTheDefaultAvatar) {
  CallFacts caller = ringing(D::INBOUND);
  twoCalls(caller);
  // Changes the call after `s` was built, so the state's list still says "Ring Ing". The empty
  // name expected below shows that the view reads the caller from the call's own facts.
  factsOf(ringingCall).sessionParticipants = {party("", "", "(212) 555-0177")};
  auto* v = view(s);
  EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("defaultAvatar")), nullptr);
  EXPECT_EQ(text(v, "callerName"), QString());
}

TEST_F(SecondCall, AMonitoringLegWithoutItsParticipantIsDeclinedThroughTheCallStateMachine) {
  std::vector<QString> left;
  ports.mwbHangUp = [&](const bloc::CallPtr&, const sip::MwbParticipant& p) { left.push_back(p.managerId); };
  twoCalls(ringing(D::INBOUND, false, QStringLiteral("BARGE")));
  auto* v = view(s);
  tap(labelled(v, QStringLiteral("Ignore button")));
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnDeclineCallEvent"});
  // `s` refers to the same call, so a new view built from it sees the participant without a new
  // state.
  factsOf(ringingCall).mwbParticipants = {sip::MwbParticipant{QStringLiteral("m-2"), QStringLiteral("d"),
                                                              sip::MonitorWhisperBargeMode::BARGE}};
  auto* w = view(s);
  tap(labelled(w, QStringLiteral("Ignore button")));
  advance(0);
  EXPECT_EQ(left, std::vector<QString>{"m-2"});
  // The count is still the one decline from the first tap. The second tap went through the port
  // only.
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace

// ---- On the KEYPAD tab

#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"
#include "dial_test_support.h"
#include "sip/connectivity_source.h"

namespace {

// Runs the real dial page with the in-call views registered. The overrides are static pointers to
// members of this fixture, so they must not outlast the test.
class OnTheKeypadTab : public Connecting {
 protected:
  kqtest::RegisteredCallButtonManager manager;
  sip::ManualConnectivitySource net;
  dial::DialPorts dialPorts;
  void SetUp() override {
    Connecting::SetUp();
    dial::CallButton::callManagerOverride() = &manager;
    dial::CallButton::connectivityOverride() = &net;
    dial::registerInCallViews(&ports);
  }
  // Undoes SetUp before the members are destroyed. A pointer left in an override would dangle in
  // the next test that uses a CallButton.
  void TearDown() override {
    dial::unregisterInCallViews();
    dial::CallButton::callManagerOverride() = nullptr;
    dial::CallButton::connectivityOverride() = nullptr;
    Connecting::TearDown();
  }
};

TEST_F(OnTheKeypadTab, TheStatesOfTheCallStateMachineBringTheirViewsAndOnlyConnectingTurnsTheRing) {
  dial::DialPagePorts pagePorts;
  pagePorts.dial = &dialPorts;
  auto* page = show(new dial::DialPadWidget(pagePorts));
  auto c = call("a", ringing(D::OUTBOUND));
  const auto connecting = state<CallConnectingState>(c, {c}, {party("Ann", "Lee", "(212) 555-0100")});
  page->setState(dial::dialPageStateOf(connecting));
  EXPECT_EQ(page->currentViewWidget()->objectName(), QStringLiteral("callConnecting"));
  EXPECT_EQ(qobject_cast<dial::CallConnectingView*>(page->currentViewWidget())->header(), QStringLiteral("CONNECTING..."));
  // This is the page's own tween, not the fixture's `ring`, which the page is never given. It runs
  // under the connecting state and has to stop once the connected view replaces it.
  EXPECT_TRUE(page->animationController()->isRunning());
  factsOf(c).isConfirmed = true;
  page->setState(dial::dialPageStateOf(state<bloc::CallConnectedState>(c, {c}, {})));
  EXPECT_EQ(page->currentViewWidget()->objectName(), QStringLiteral("callConnected"));
  EXPECT_FALSE(page->animationController()->isRunning());
  page->setState(dial::dialPageStateOf(bloc::CallInitialState()));
  // A state without a call brings the page back from the in-call views to the dial pad.
  EXPECT_EQ(page->currentView(), dial::DialViewKind::dialPad);
}

}  // namespace
