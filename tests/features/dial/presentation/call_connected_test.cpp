// The connected-call view and its control grid, built from states of the call state
// machine with calls whose flags each case sets: the party lines, the buttons each
// state gives, the timer, the REC badge, the voicemail-drop bar, the leave-conference
// dialog, the card of the call on hold, and what every tap sends and reports.

#include "in_call_fixture.h"

#include "components/widget_view.h"
#include "features/dial/presentation/widgets/badges/add2call_connecting_hold_badge.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/leave_conference_call.h"
#include "utils/phone_number_formatter.h"

#include <QPushButton>

namespace {

using bloc::CallConferenceState;
using bloc::CallConnectedState;
using dial::CallConnectedView;
using dial::CallFacts;
using dial::PlateButton;
using kqtest::party;
using Type = models::ParticipantTypeEnum;

class ConnectedView : public kqtest::InCallTest {
 protected:
  // current is set to the same state the view is built from. Actions that run later look there for
  // the shown call, so a test can replace current afterwards and act as if a newer state had
  // arrived while the old view is still on screen.
  CallConnectedView* view(const bloc::CallBlocState& s) {
    current = s;
    return show(new CallConnectedView(s, ports));
  }
  // The base for nearly every case: an answered call, outbound unless told otherwise. Tests then
  // change single flags. A case that clears isConfirmed leaves state at CONFIRMED, so what it
  // checks hangs on isConfirmed.
  CallFacts confirmed(sip::CallDirectionEnum d = sip::CallDirectionEnum::OUTBOUND) {
    CallFacts f;
    f.direction = d;
    f.isConfirmed = true;
    f.state = sip::CallStateEnum::CONFIRMED;
    return f;
  }
};

// ---- Party lines

struct LinesCase {
  // Used as the suffix of the generated test name, hence one word without spaces and unique in its
  // table.
  const char* name;
  std::vector<models::Participant> session;
  bool mwb;
  QStringList lines;  // international numbers in their country's mask
};

class PartyLines : public ConnectedView, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(PartyLines, ComeFromTheSessionParties) {
  CallFacts f = confirmed();
  f.sessionParticipants = GetParam().session;
  // A monitoring session needs both the flag and a participant. With isMwb alone the view keeps
  // the ordinary grid, as the monitoringLegWithoutParticipant case further down expects.
  if (GetParam().mwb) {
    f.isMwb = true;
    f.mwbParticipants = {sip::MwbParticipant{QStringLiteral("m-1"), QStringLiteral("d-1"), sip::MonitorWhisperBargeMode::MONITOR}};
  }
  auto c = call("a", f);
  // The whole list is compared, so the order and the number of lines count as well as their text.
  EXPECT_EQ(view(state<CallConnectedState>(c, {c}, f.sessionParticipants))->partyLines(), GetParam().lines);
}

// Blanks around a name are trimmed: "  Ann" and "Lee  " give "Ann Lee". A party without a name
// gives just its number, and a number without a country prefix stays as it came. With two parties
// each has its own name and number lines; with four, the first party's name and number share one
// line and the rest become a count, 4 - 1 = 3 others.
INSTANTIATE_TEST_SUITE_P(
    Table, PartyLines,
    ::testing::Values(
        LinesCase{"oneTrimmedInternational", {party("  Ann", "Lee  ", "+442071234567")}, false,
                  {"Ann Lee", "+44 207 123 4567"}},
        LinesCase{"extensionKept", {party("Bo", "", "Ext: 204")}, false, {"Bo", "Ext: 204"}},
        LinesCase{"noNameOnlyNumber", {party("", "", "+12125550100")}, false, {"+1 (212) 555-0100"}},
        LinesCase{"monitoring", {party("Ann", "Lee", "Ext: 204")}, true, {"You & Ann Lee", "Ext: 204"}},
        LinesCase{"none", {}, false, {}},
        LinesCase{"two", {party("Ann", "Lee", "+12125550100"), party(" Bo ", "", "(212) 555-0101")}, false,
                  {"Ann Lee", "+1 (212) 555-0100", "Bo", "(212) 555-0101"}},
        LinesCase{"four",
                  {party("Ann", "Lee", "(212) 555-0100"), party("B", "", "1"), party("C", "", "2"), party("D", "", "3")},
                  false, {"Ann Lee (212) 555-0100", "& 3 others"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedView, AThreeHundredCharacterNameStaysOnOneElidedPlainLine) {
  // Three characters of markup and 297 of text make the 300. The tag also shows whether the label
  // would take the name as rich text.
  const QString longName = QStringLiteral("<b>") + QString(297, u'x');
  CallFacts f = confirmed();
  f.sessionParticipants = {party(longName, "", "Ext: 1")};
  auto c = call("a", f);
  auto* v = view(state<CallConnectedState>(c, {c}, f.sessionParticipants));
  auto* name = v->findChild<dial::ElidedLabel*>(QStringLiteral("name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), longName);  // the markup is text
  // text() keeps the full name while shownText() is what fits, ending in the ellipsis character
  // U+2026. The width limit and the height of one font line below rule out a label that grows or
  // wraps.
  EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
  EXPECT_LE(name->width(), 400);
  EXPECT_EQ(name->height(), name->fontMetrics().height());
}

// ---- Buttons of the parties row

TEST_F(ConnectedView, AnAnonymousInboundCallerCanBeAddedAsAContactAnOutboundOneNot) {
  for (auto d : {sip::CallDirectionEnum::INBOUND, sip::CallDirectionEnum::OUTBOUND}) {
    CallFacts f = confirmed(d);
    f.sessionParticipants = {party("", "", "(212) 555-0100")};
    auto c = call("a", f);
    // The Anonymous type is given on the state's participant list; the session party in the call's
    // facts is made without it. The number is the same in both.
    auto* v = view(state<CallConnectedState>(c, {c}, {party("", "", "(212) 555-0100", Type::Anonymous)}));
    QWidget* add = labelled(v, QStringLiteral("Add to contact button"));
    EXPECT_EQ(add != nullptr, d == sip::CallDirectionEnum::INBOUND);
    if (add) {
      tap(add);
      // One entry is expected because the button exists in the inbound pass alone, and the tap
      // there adds the number without waiting for a frame.
      EXPECT_EQ(addedNumbers, QStringList{"(212) 555-0100"});
    }
    // The view is deleted before the next pass shows its own, so the two directions do not share
    // widgets.
    delete v;
  }
  // A known contact is not offered.
  CallFacts f = confirmed(sip::CallDirectionEnum::INBOUND);
  auto c = call("b", f);
  auto* v = view(state<CallConnectedState>(c, {c}, {party("Ann", "", "1", Type::Contact)}));
  EXPECT_EQ(labelled(v, QStringLiteral("Add to contact button")), nullptr);
}

TEST_F(ConnectedView, InfoReportsAndOpensTheParticipantsAfterTheFrame) {
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {party("Ann", "", "1")}));
  tap(v->findChild<QWidget*>(QStringLiteral("infoButton")));
  // The event is put off to the next frame; advance(0) runs that deferred work without moving the
  // time.
  EXPECT_TRUE(sent.empty());
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnOpenParticipantsCallEvent"});
  EXPECT_EQ(sentCall(0), c);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].first, QStringLiteral("Click OnCall Info"));
  EXPECT_EQ(tracked[0].second["kqCallId"], "cdr-a");
}

// ---- End call

TEST_F(ConnectedView, EndHangsUpTheCallOfTheStateWhenTheActionRuns) {
  auto first = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(first, {first}, {party("Ann", "", "1")}));
  tap(labelled(v, QStringLiteral("End call button")));
  EXPECT_TRUE(sent.empty());  // after the frame
  // Another state arrived before the frame: its call is the one hung up.
  auto second = call("b", confirmed());
  // Just the state is replaced and the view is not rebuilt, so the tapped button still belongs to
  // the first call's view. An action that had captured its call at the tap would hang up the wrong
  // one.
  current = state<CallConnectedState>(second, {second}, {});
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
  EXPECT_EQ(sentCall(0), second);
  // With no call left nothing is sent.
  sent.clear();
  // The tap is made while a call is still shown and the state loses it before the frame, so the
  // action itself has to cope with finding no call.
  tap(labelled(v, QStringLiteral("End call button")));
  current = bloc::CallInitialState();
  advance(0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(ConnectedView, EndLeavesAMonitoringSessionThroughItsHolder) {
  std::vector<QString> left;
  // The port receives the call and the participant; recording the manager id shows that the
  // participant of this call was passed on.
  ports.mwbHangUp = [&](const bloc::CallPtr&, const sip::MwbParticipant& p) { left.push_back(p.managerId); };
  CallFacts f = confirmed(sip::CallDirectionEnum::INBOUND);
  f.isMwb = true;
  f.mwbParticipants = {sip::MwbParticipant{QStringLiteral("manager-7"), QStringLiteral("d"), sip::MonitorWhisperBargeMode::BARGE}};
  auto c = call("a", f);
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  tap(labelled(v, QStringLiteral("End call button")));
  advance(0);
  EXPECT_EQ(left, std::vector<QString>{"manager-7"});
  // With the port set, leaving goes through it alone and no hang-up event follows.
  EXPECT_TRUE(sent.empty());
  // Without the holder the leg is ended like any call.
  ports.mwbHangUp = {};
  // The same view is tapped after the port was emptied, so the choice between the port and a plain
  // hang-up is expected to be made when the action runs, not when the view is built.
  tap(labelled(v, QStringLiteral("End call button")));
  advance(0);
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
}

TEST_F(ConnectedView, AConferenceShowsTwoAvatarsNoHoldCardAndAsksBeforeLeaving) {
  CallFacts f = confirmed();
  // The flag is set on the first call alone. The second is in the list as an ordinary call, which
  // outside a conference could bring up the hold card; here that card must be missing.
  f.isConferenced = true;
  auto a = call("a", f);
  auto b = call("b", confirmed());
  auto* v = view(state<CallConferenceState>(a, {a, b}, {party("Ann", "Lee", "1"), party("Bo", "Ray", "2")}));
  EXPECT_EQ(v->findChildren<QWidget*>(QStringLiteral("partyAvatar")).size(), 2);
  EXPECT_EQ(v->findChild<dial::Add2CallConnectingHoldBadge*>(), nullptr);
  tap(labelled(v, QStringLiteral("End call button")));
  advance(0);
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_TRUE(sent.empty());
  // What the view hands over is a description of the dialog, so the test builds the widget from
  // it. There is no parent, hence the unique_ptr owns it.
  std::unique_ptr<QWidget> dialog(ui::buildView(modals[0], nullptr));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->property("barrierDismissible").toBool());
  tap(dialog->findChild<QPushButton*>(QStringLiteral("Cancel")));
  // Dismissing just raises a counter here and the widget stays alive, which is why the three ways
  // out can be tapped on one dialog. Cancel and close stop at the counter; Leave Conference
  // dismisses and also sends the hang-up, without waiting for a frame.
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(sent.empty());  // the call runs on
  tap(dialog->findChild<QWidget*>(QStringLiteral("close")));
  EXPECT_EQ(dismissed, 2);
  tap(dialog->findChild<QPushButton*>(QStringLiteral("Leave Conference")));
  EXPECT_EQ(dismissed, 3);
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
  EXPECT_EQ(sentCall(0), a);
}

TEST_F(ConnectedView, TheConsultationCallOfATransferCanCompleteIt) {
  CallFacts f = confirmed();
  f.isAttemptingTransfer = true;
  auto consult = call("a", f);
  auto original = call("b", confirmed());
  auto* v = view(state<CallConnectedState>(consult, {consult, original}, {}));
  tap(labelled(v, QStringLiteral("Transfer call button")));
  EXPECT_EQ(sentNames(), QStringList{"OnCompleteCallAttendedTransferCallEvent"});  // at once
  EXPECT_EQ(sentCall(0), consult);
  // Alone, the same call offers no completion.
  auto* alone = view(state<CallConnectedState>(consult, {consult}, {}));
  EXPECT_EQ(labelled(alone, QStringLiteral("Transfer call button")), nullptr);
}

// ---- The card of the call on hold

struct HoldCase {
  const char* name;
  sip::CallDirectionEnum currentDirection;
  // Matters for an outgoing current call: without it the card offers no merge.
  bool add2Call;
  bool heldInbound;
  // Becomes isConfirmed of the held call. Together with the held call's direction it decides
  // between hanging up and declining.
  bool heldAnswered;
  bool merge;
  const char* hangUpEvent;
};

class HoldCard : public ConnectedView, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldCard, OffersMergeAsTheCurrentCallAllowsAndEndsTheHeldCallTheWayItStands) {
  const HoldCase& k = GetParam();
  CallFacts cur = confirmed(k.currentDirection);
  cur.isAdd2Call = k.add2Call;
  // This local variable hides the fixture's member of the same name inside this test. view() still
  // writes the member, so the actions find the right state.
  auto current = call("cur", cur);
  CallFacts h = confirmed(k.heldInbound ? sip::CallDirectionEnum::INBOUND : sip::CallDirectionEnum::OUTBOUND);
  h.isConfirmed = k.heldAnswered;
  h.isOnHold = true;
  // The card names the last of the held call's parties: "Held Party" is expected, and "Old" must
  // not appear.
  h.sessionParticipants = {party("Old", "", "1"), party("Held", "Party", "(212) 555-0199")};
  auto held = call("held", h);
  auto* v = view(state<CallConnectedState>(current, {current, held}, {}));
  auto* card = v->findChild<dial::Add2CallConnectingHoldBadge*>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<dial::ElidedLabel*>(QStringLiteral("header"))->text(), QStringLiteral("CALL ON HOLD"));
  EXPECT_EQ(card->findChild<dial::ElidedLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Held Party"));
  EXPECT_EQ(card->findChild<dial::ElidedLabel*>(QStringLiteral("number"))->text(), QStringLiteral("(212) 555-0199"));
  EXPECT_EQ(labelled(card, QStringLiteral("Merge Call Button")) != nullptr, k.merge);
  tap(labelled(card, QStringLiteral("Swap Button")));
  // A frame passes after each tap, so the swap is sent before the hang-up and the indices 0 and 1
  // below are fixed.
  advance(0);
  tap(labelled(card, QStringLiteral("Hangup Button")));
  advance(0);
  EXPECT_EQ(sentNames(), (QStringList{"OnSwapCallEvent", k.hangUpEvent}));
  EXPECT_EQ(sentCall(0), held);
  EXPECT_EQ(sentCall(1), held);
  if (k.merge) {
    sent.clear();
    tap(labelled(card, QStringLiteral("Merge Call Button")));
    advance(0);
    EXPECT_EQ(sentNames(), QStringList{"OnMergeCallEvent"});
    // Swap and hang-up carry the held call, but merge carries the current one.
    EXPECT_EQ(sentCall(0), current);
  }
}

// Read the merge column against the current call: outgoing and placed normally gives false,
// outgoing with add2Call gives true, and incoming gives true even without add2Call. The last two
// rows differ just in heldAnswered, which turns the hang-up into a decline.
INSTANTIATE_TEST_SUITE_P(
    Table, HoldCard,
    ::testing::Values(HoldCase{"outboundPlacedNormally", sip::CallDirectionEnum::OUTBOUND, false, false, true, false,
                               "OnHangupCallEvent"},
                      HoldCase{"outboundAddedToCall", sip::CallDirectionEnum::OUTBOUND, true, false, true, true,
                               "OnHangupCallEvent"},
                      HoldCase{"inboundCurrentAnsweredHeld", sip::CallDirectionEnum::INBOUND, false, true, true, true,
                               "OnHangupCallEvent"},
                      // Only an incoming call never answered is declined.
                      HoldCase{"heldNeverAnswered", sip::CallDirectionEnum::INBOUND, false, true, false, true,
                               "OnDeclineCallEvent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedView, HoldCardActionsDoNothingOnceNoCallIsShown) {
  auto a = call("a", confirmed());
  auto b = call("b", confirmed());
  auto* v = view(state<CallConnectedState>(a, {a, b}, {}));
  // The button is the one on the hold card, since it acts on the held call; the state is emptied
  // between the tap and the frame, and the action must then drop out although the held call object
  // still exists.
  tap(labelled(v, QStringLiteral("Hangup Button")));
  current = bloc::CallInitialState();
  advance(0);
  EXPECT_TRUE(sent.empty());
}

// ---- Timer and REC badge

struct TimerCase {
  int seconds;
  const char* text;
};
class Timer : public ConnectedView, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(Timer, ShowsMinutesUncappedAndSeconds) {
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  auto* badge = v->findChild<dial::CallTimerBadge*>();
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->accessibleName(), QStringLiteral("Timer badge"));
  // The badge follows the stream, so the value is sent after the view has been built and
  // connected.
  Q_EMIT streams.callTimerSeconds(GetParam().seconds);
  EXPECT_EQ(badge->text(), QString::fromLatin1(GetParam().text));
}

// Minutes are the whole part of seconds / 60 and do not roll over into hours: 7507 = 125 * 60 + 7
// gives "125:07". 59 and 60 sit on either side of the first full minute.
INSTANTIATE_TEST_SUITE_P(Table, Timer,
                         ::testing::Values(TimerCase{0, "00:00"}, TimerCase{59, "00:59"}, TimerCase{60, "01:00"},
                                           TimerCase{6000, "100:00"}, TimerCase{7507, "125:07"}));

TEST_F(ConnectedView, ARebuiltViewStartsFromTheCallsRunningTimeNotZero) {
  CallFacts f = confirmed();
  // The start time has to be in the facts before the call is made and the clock moved. 75 s later
  // the view is built and must show 01:15 straight away, with no tick sent to the stream.
  f.timerStartedAt = core::DateTime::now();
  auto c = call("a", f);
  advance(75'000);
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_EQ(v->findChild<dial::CallTimerBadge*>()->text(), QStringLiteral("01:15"));
}

TEST_F(ConnectedView, TheRecBadgeShowsOnlyWhileRecordingAndTurnsWhiteOffline) {
  kqtest::FakeRecording rec;
  // The source is set before the view is built, because the badge has to connect to it. The fake
  // starts without a recording, so the badge exists but is not showing.
  ports.recording = &rec;
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  auto* badge = v->findChild<dial::RecordBadge*>();
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->isShowing()) << "nothing is recorded yet";
  rec.set(dial::CallRecordingStatus::RECORDING);
  EXPECT_TRUE(badge->isShowing());
  EXPECT_FALSE(badge->looksOffline());
  // Nothing but this assignment happens before the next check, so the badge is expected to answer
  // from the connection state of the moment.
  online = false;
  EXPECT_TRUE(badge->looksOffline());
  rec.set(dial::CallRecordingStatus::PAUSE);
  EXPECT_FALSE(badge->isShowing());
  // The right is withdrawn before the status is set again: RECORDING alone must not bring the
  // badge back.
  rec.allowed = false;
  rec.set(dial::CallRecordingStatus::RECORDING);
  EXPECT_FALSE(badge->isShowing());
  EXPECT_EQ(badge->size(), QSize(50, 22));  // its place is kept
}

// ---- Voicemail drop

struct DropCase {
  const char* name;
  sip::CallDirectionEnum direction;
  bool campaign;
  // No value means that the user's own live feed gives no direction; "OUTBOUND" makes an incoming
  // call count as an outgoing one.
  std::optional<QString> liveFeed;
  bool confirmed;
  bool enabled;
  bool shown;
};
class VoicemailDrop : public ConnectedView, public ::testing::WithParamInterface<DropCase> {};

TEST_P(VoicemailDrop, IsOfferedOnAnsweredOutgoingCalls) {
  const DropCase& k = GetParam();
  std::vector<QString> opened;
  // The port gets the id from orvixCallId, not the "a" the call was made with, so the two are
  // given different values.
  ports.showVoicemailDrop = [&](QWidget*, const QString& id) { opened.push_back(id); };
  ports.isVoicemailDropEnabled = [&] { return k.enabled; };
  ports.ownLiveFeedDirection = [&] { return k.liveFeed; };
  CallFacts f = confirmed(k.direction);
  f.isConfirmed = k.confirmed;
  f.isCampaignCall = k.campaign;
  f.orvixCallId = QStringLiteral("orvix-1");
  auto c = call("a", f);
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  QWidget* drop = labelled(v, QStringLiteral("Voicemail drop button"));
  EXPECT_EQ(drop != nullptr, k.shown);
  // Rows that expect no button end here; the comparison above has already checked them.
  if (!drop) return;
  tap(drop);
  EXPECT_TRUE(opened.empty());
  advance(0);
  EXPECT_EQ(opened, std::vector<QString>{"orvix-1"});
}

using D = sip::CallDirectionEnum;
// The button needs an answered call, the enabled setting and one of three reasons: an outbound
// direction, a live feed saying OUTBOUND, or a campaign call. The last two rows each take away one
// of the first two conditions from the plain outbound case.
INSTANTIATE_TEST_SUITE_P(
    Table, VoicemailDrop,
    ::testing::Values(DropCase{"outbound", D::OUTBOUND, false, std::nullopt, true, true, true},
                      DropCase{"inbound", D::INBOUND, false, std::nullopt, true, true, false},
                      DropCase{"inboundLiveFeedOutbound", D::INBOUND, false, QStringLiteral("OUTBOUND"), true, true, true},
                      DropCase{"inboundCampaign", D::INBOUND, true, std::nullopt, true, true, true},
                      DropCase{"notAnswered", D::OUTBOUND, false, std::nullopt, false, true, false},
                      DropCase{"notAllowed", D::OUTBOUND, false, std::nullopt, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedView, WithoutTheDropFeatureThereIsNoButton) {
  // The setting is on and the call is answered and outbound, so the missing showVoicemailDrop port
  // is the one thing that keeps the button away.
  ports.isVoicemailDropEnabled = [] { return true; };
  auto c = call("a", confirmed());
  EXPECT_EQ(labelled(view(state<CallConnectedState>(c, {c}, {})), QStringLiteral("Voicemail drop button")), nullptr);
}

TEST_F(ConnectedView, TellsTheNotesHolderWhichCallIsShown) {
  QStringList told;
  ports.setNotesSessionId = [&](const QString& id) { told << id; };
  ports.checkIfCurrentCallIsQueueCall = [&](bool queue, const QString& interaction) {
    told << QStringLiteral("%1/%2").arg(queue).arg(interaction);
  };
  CallFacts f = confirmed(sip::CallDirectionEnum::INBOUND);
  f.orvixCallId = QStringLiteral("orvix-9");
  f.isQueueCall = true;
  f.queueInteractionId = QStringLiteral("int-3");
  auto c = call("a", f);
  // Building the view is enough to report the call: no tap and no frame follow. The session id
  // comes before the queue check, and arg() writes the true flag as 1.
  view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_EQ(told, (QStringList{"orvix-9", "1/int-3"}));
}

// ---- The control grid

struct GridCase {
  const char* name;
  // An empty function leaves the answered outbound call as it is.
  std::function<void(CallFacts&)> flags;
  bool twoCalls;
  // Expected labels must follow the order in which the test walks the grid, because the lists are
  // compared with their order.
  QStringList disabled;
  QStringList highlighted;
};
class Grid : public ConnectedView, public ::testing::WithParamInterface<GridCase> {};

TEST_P(Grid, EnablesAndHighlightsByTheCallsFlags) {
  const GridCase& k = GetParam();
  kqtest::FakeRecording rec;
  // A recording source is present in these cases, since without one RECORD would be disabled and
  // show up in each row's list.
  ports.recording = &rec;
  CallFacts f = confirmed();
  if (k.flags) k.flags(f);
  auto c = call("a", f);
  std::vector<bloc::CallPtr> calls{c};
  if (k.twoCalls) calls.push_back(call("b", confirmed()));
  auto* v = view(state<CallConnectedState>(c, calls, {}));
  QStringList disabled, highlighted;
  for (const char* label : {"MUTE", "HOLD", "KEYPAD", "RECORD", "ADD TO CALL", "TRANSFER", "NOTES", "AUDIO", "AI ASSIST"}) {
    PlateButton* b = v->grid()->button(QString::fromLatin1(label));
    ASSERT_NE(b, nullptr) << label;
    if (!b->isEnabled()) disabled << b->label();
    if (b->isHighlighted()) highlighted << b->label();
    if (!b->isEnabled()) {
      // Disabled buttons share one label colour, whatever the reason for disabling them.
      EXPECT_EQ(b->shownLabelColor(), 0xFF9C9C9Cu) << label;
    }
  }
  EXPECT_EQ(disabled, k.disabled);
  EXPECT_EQ(highlighted, k.highlighted);
}

// A second call and a conference disable the same two buttons, the ones that would bring in
// another party. Muting and holding highlight their button but leave it enabled, so that the user
// can undo them.
INSTANTIATE_TEST_SUITE_P(
    Table, Grid,
    ::testing::Values(
        GridCase{"oneCall", {}, false, {}, {}},
        GridCase{"twoCalls", {}, true, {"ADD TO CALL", "TRANSFER"}, {}},
        GridCase{"conferenced", [](CallFacts& f) { f.isConferenced = true; }, false, {"ADD TO CALL", "TRANSFER"}, {}},
        GridCase{"muted", [](CallFacts& f) { f.isMuted = true; }, false, {}, {"MUTE"}},
        GridCase{"held", [](CallFacts& f) { f.isOnHold = true; }, false, {}, {"HOLD"}},
        // A monitoring leg whose participant has not come yet keeps this grid.
        GridCase{"monitoringLegWithoutParticipant", [](CallFacts& f) { f.isMwb = true; }, false, {"KEYPAD", "RECORD"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedView, MuteAndHoldTakeTheirDirectionFromTheCallAtTheTap) {
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  PlateButton* mute = v->grid()->button(QStringLiteral("MUTE"));
  EXPECT_EQ(mute->shownLabelColor(), 0xFFFFFFFFu);
  EXPECT_EQ(mute->accessibleName(), QStringLiteral("Mute button"));
  tap(mute);
  // The flag is changed on the call behind the view's back. The next tap on the same button must
  // send the opposite event, which fails if the direction was fixed when the button was built.
  factsOf(c).isMuted = true;  // the view was not rebuilt yet
  tap(mute);
  tap(v->grid()->button(QStringLiteral("HOLD")));
  factsOf(c).isOnHold = true;
  tap(v->grid()->button(QStringLiteral("HOLD")));
  EXPECT_EQ(sentNames(), (QStringList{"OnMuteCallEvent", "OnUnmuteCallEvent", "OnHoldCallEvent", "OnUnholdCallEvent"}));
  // Reports do not tell the direction: muting and unmuting share one name, and so do holding and
  // unholding.
  EXPECT_EQ(trackedNames(), (QStringList{"Mute Call", "Mute Call", "Hold Call", "Hold Call"}));
  for (const auto& t : tracked) EXPECT_EQ(t.second["kqCallId"], "cdr-a");
  // A muted call shows MUTE highlighted with a dim label.
  auto* again = view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_TRUE(again->grid()->button(QStringLiteral("MUTE"))->isHighlighted());
  EXPECT_EQ(again->grid()->button(QStringLiteral("MUTE"))->shownLabelColor(), 0xFF60627Bu);
  EXPECT_EQ(again->grid()->button(QStringLiteral("MUTE"))->boxFill(), std::optional<Argb>(0xFF6E4AFC));
}

TEST_F(ConnectedView, KeypadAddTransferAndAudioOpenTheirPanels) {
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  for (const char* label : {"KEYPAD", "ADD TO CALL", "TRANSFER", "AUDIO"}) tap(v->grid()->button(QString::fromLatin1(label)));
  EXPECT_EQ(sentNames(), (QStringList{"OnOpenKeypadCallEvent", "OnOpenAdd2CallEvent", "OnOpenTransferCallEvent"}));
  EXPECT_EQ(trackedNames(), (QStringList{"Click OnCall Keypad", "Click Add To Call", "Click Transfer Call", "Audio Settings"}));
  // Four taps give four reports but three events: AUDIO goes through its own port and is counted
  // here.
  EXPECT_EQ(audioOpened, 1);
}

TEST_F(ConnectedView, NotesAndAiAssistFollowTheUsersSettings) {
  // The ports capture both variables by reference, so switching them later changes what the same
  // ports answer.
  bool softphoneNotes = false;
  bool summary = false;
  ports.isNoteLocationSoftPhone = [&] { return softphoneNotes; };
  ports.callSummaryEnabled = [&] { return summary; };
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_EQ(v->grid()->button(QStringLiteral("NOTES"))->shownLabelColor(), 0xFF202129u);
  EXPECT_EQ(v->grid()->button(QStringLiteral("AI ASSIST"))->shownLabelColor(), 0xFF202129u);
  tap(v->grid()->button(QStringLiteral("NOTES")));
  tap(v->grid()->button(QStringLiteral("AI ASSIST")));
  // Two taps, one report: AI ASSIST does nothing at all while the summary is off, whereas NOTES is
  // still reported.
  EXPECT_EQ(trackedNames(), QStringList{"Click Notes"});  // notes in the CRM: reported, nothing opened
  EXPECT_TRUE(sent.empty());
  softphoneNotes = summary = true;
  // A new view is built because the label colours are checked again after the settings change. The
  // earlier "Click Notes" stays in the tracked list, hence two of them below.
  auto* on = view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_EQ(on->grid()->button(QStringLiteral("NOTES"))->shownLabelColor(), 0xFFF8F9FCu);
  tap(on->grid()->button(QStringLiteral("NOTES")));
  tap(on->grid()->button(QStringLiteral("AI ASSIST")));
  EXPECT_EQ(trackedNames(), (QStringList{"Click Notes", "Click Notes", "Click AI Assist"}));
  EXPECT_EQ(sentNames(), (QStringList{"OnOpenNotePanelCallEvent", "OnOpenAiAssistCallEvent"}));
}

struct RecordCase {
  const char* name;
  bool isMwb;
  dial::CallRecordingStatus status;
  bool pauseResume;
  bool allowed;
  dial::RecordButtonLook look;
};
// The look is computed from plain values, so these cases need neither a view nor the in-call
// fixture.
class RecordButton : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordButton, LooksAsTheRecordingStateAndRightsSay) {
  const RecordCase& k = GetParam();
  EXPECT_EQ(dial::recordButtonLook(true, k.isMwb, k.status, k.pauseResume, k.allowed), k.look) << k.name;
}

using RS = dial::CallRecordingStatus;
// In the table the stop icon goes with PAUSE, and the record icon with RECORDING and INITIAL.
const QString kRecord = QStringLiteral("assets/images/ic_record.svg");
const QString kStop = QStringLiteral("assets/images/ic_record_stop.svg");
// In the ordinary rows the first flag of the look follows pauseResume: true in the three rows with
// it, false in the three without. The mwb rows have pauseResume on and still expect false. The
// label colour does not follow the flags alone: mwbInitialAllowed and initialNoPause have the same
// flags and icon but different colours.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordButton,
    ::testing::Values(
        RecordCase{"recordingWithPause", false, RS::RECORDING, true, true, {true, true, kRecord, 0xFF502CDE}},
        RecordCase{"initialWithPause", false, RS::INITIAL, true, true, {true, false, kRecord, 0xFF60627B}},
        RecordCase{"pausedWithPause", false, RS::PAUSE, true, true, {true, false, kStop, 0xFFF8F9FC}},
        RecordCase{"recordingNoPause", false, RS::RECORDING, false, true, {false, false, kRecord, 0xFF60627B}},
        RecordCase{"initialNoPause", false, RS::INITIAL, false, true, {false, false, kRecord, 0xFF60627B}},
        RecordCase{"pausedNoPause", false, RS::PAUSE, false, true, {false, false, kStop, 0xFF60627B}},
        RecordCase{"mwbRecording", true, RS::RECORDING, true, true, {false, true, kRecord, 0xFF60627B}},
        RecordCase{"mwbInitialAllowed", true, RS::INITIAL, true, true, {false, false, kRecord, 0xFF502CDE}},
        RecordCase{"mwbPaused", true, RS::PAUSE, true, true, {false, false, kStop, 0xFF60627B}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedView, RecordPausesAndResumesAndIsRebuiltWithTheRecordingState) {
  kqtest::FakeRecording rec;
  ports.recording = &rec;
  auto c = call("a", confirmed());
  auto* v = view(state<CallConnectedState>(c, {c}, {}));
  tap(v->grid()->button(QStringLiteral("RECORD")));  // INITIAL: nothing
  rec.set(RS::RECORDING);
  // The grid is rebuilt when the recording state changes, and settle() lets that finish. The
  // button is therefore looked up again for each step; a pointer kept from before could belong to
  // a replaced widget.
  settle();
  EXPECT_TRUE(v->grid()->button(QStringLiteral("RECORD"))->isHighlighted());
  tap(v->grid()->button(QStringLiteral("RECORD")));
  rec.set(RS::PAUSE);
  settle();
  EXPECT_EQ(v->grid()->button(QStringLiteral("RECORD"))->shownAsset(), kStop);
  tap(v->grid()->button(QStringLiteral("RECORD")));
  // Three taps give two requests: the one at INITIAL asks for nothing, the one while RECORDING
  // asks to pause, and the one at PAUSE asks to resume.
  EXPECT_EQ(rec.asked, (QStringList{"pause", "resume"}));
  // Without a recording holder the button is disabled.
  ports.recording = QPointer<dial::CallRecordingSource>();
  // The source is now an empty pointer, so the new grid must be built without reading a recording
  // status.
  auto* none = view(state<CallConnectedState>(c, {c}, {}));
  EXPECT_FALSE(none->grid()->button(QStringLiteral("RECORD"))->isEnabled());
}

}  // namespace
