// The call badges away from the KEYPAD tab: when the layer shows a card and which,
// the cards' buttons and what they send, presses passing through beside the card,
// the floating holder's drag, snap and handle on the virtual clock, and the
// failed-call toast.

#include "in_call_fixture.h"

#include "bloc/app_state.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/modal_overlay.h"
#include "core/bloc/cubit.h"
#include "features/dial/presentation/blocs/draggable_button/draggable_button_bloc.h"
#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"
#include "features/dial/presentation/widgets/badges/call_badges.h"
#include "features/dial/presentation/widgets/badges/draggable_floating_action_button.h"
#include "widgets/call_failed_toast.h"

#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>

namespace {

using dial::CallBadgeKind;
using dial::CallFacts;
using dial::DraggableButtonBloc;
using dial::SetInitialPositionEvent;
using dial::UpdateButtonPositionEvent;
using kqtest::party;
using D = sip::CallDirectionEnum;

// Builds the facts of a call in progress or of a confirmed one, keeping the flag and the state in
// agreement. Tests that need more, such as a queue or monitoring call, change the result.
CallFacts callFacts(D d, bool confirmed = false) {
  CallFacts f;
  f.direction = d;
  f.isConfirmed = confirmed;
  f.state = confirmed ? sip::CallStateEnum::CONFIRMED : sip::CallStateEnum::PROGRESS;
  return f;
}

using kqtest::Holder;

// Drives the overlay through three holders, one each for the call state, the application state and
// the tab. Setting a holder reaches the overlay at once, so tests check right after it. What the
// cards send is recorded by the ports instead of being carried out.
class Badges : public kqtest::InCallTest {
 protected:
  void SetUp() override {
    // The base goes first, so that nothing it prepares can replace the port set below.
    InCallTest::SetUp();
    ports.storeCallBadge = [this](const bloc::CallPtr& c, const std::optional<models::Participant>&, sip::CallStateEnum,
                                  CallBadgeKind k) { stored.push_back({c, k}); };
  }
  // Creates the layer between y 80 and 620 of the window, which owns it. It picks up the holders'
  // present values, so a test may set the call state before or after this.
  dial::CallBadgeOverlay* overlay() {
    auto* o = new dial::CallBadgeOverlay(&calls, &app, &tab, ports, window.get());
    o->setGeometry(0, 80, 400, 540);
    settle();
    return o;
  }
  Holder<bloc::CallBlocState> calls{bloc::CallInitialState()};
  Holder<bloc::AppState> app{bloc::AppState{}};
  // Starts away from the KEYPAD tab, where the layer would show no card.
  Holder<int> tab{bloc::CONTACTS};
  std::vector<std::pair<bloc::CallPtr, CallBadgeKind>> stored;
};

// ---- When the layer shows a card

TEST_F(Badges, ShowsTheCardOfTheCurrentCallAwayFromTheKeypadOnly) {
  auto* o = overlay();
  EXPECT_EQ(o->shownKind(), CallBadgeKind::none);
  EXPECT_FALSE(o->isVisible());
  auto out = call("out", callFacts(D::OUTBOUND));
  calls.set(state<bloc::CallConnectingState>(out, {out}, {party("Ann", "Lee", "(212) 555-0100")}));
  EXPECT_EQ(o->shownKind(), CallBadgeKind::outbound);
  // Showing the card also stores its kind for the call, once.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, out);
  EXPECT_EQ(stored[0].second, CallBadgeKind::outbound);
  // Changing the tab alone hides the card and brings it back, with no new call state in between.
  tab.set(bloc::KEYPAD);
  EXPECT_EQ(o->shownKind(), CallBadgeKind::none);
  tab.set(bloc::CALLS);
  EXPECT_EQ(o->shownKind(), CallBadgeKind::outbound);
  auto in = call("in", callFacts(D::INBOUND));
  // The new call is the current one and decides the card, although the outbound call is still in
  // the list.
  calls.set(state<bloc::CallConnectingState>(in, {in, out}, {}));
  EXPECT_EQ(o->shownKind(), CallBadgeKind::inbound);
  calls.set(bloc::CallInitialState());
  EXPECT_EQ(o->shownKind(), CallBadgeKind::none);
}

TEST_F(Badges, AfterOneOfTwoCallsEndsTheLiveOneKeepsItsBadge) {
  auto a = call("a", callFacts(D::OUTBOUND, true));
  auto b = call("b", callFacts(D::INBOUND, true));
  calls.set(state<bloc::CallConnectedState>(b, {b, a}, {}));
  auto* o = overlay();
  EXPECT_EQ(o->shownKind(), CallBadgeKind::inbound);
  // The application holder is told a call ended...
  factsOf(b).isEnded = true;
  factsOf(b).state = sip::CallStateEnum::ENDED;
  // The facts were changed behind the call's pointer, which tells the overlay nothing. This event
  // makes it look again, while the call holder still names b as the current call.
  app.set(bloc::AppState::make(bloc::AppStateKind::BadgeDismissDialog, {}));
  EXPECT_EQ(o->shownKind(), CallBadgeKind::none) << "the ended call's card goes";
  // ...and the state machine shows the one that is left.
  calls.set(state<bloc::CallConnectedState>(a, {a}, {}));
  EXPECT_EQ(o->shownKind(), CallBadgeKind::outbound);
  // The call that is left is stored anew, so its badge is the latest one on record.
  EXPECT_EQ(stored.back().first, a);
}

TEST_F(Badges, PressesBesideTheCardReachThePageBelow) {
  // A page that counts the presses reaching it. It is a sibling below the overlay, not its parent,
  // so a press the overlay merely ignored would not be passed on to it.
  struct Page : QWidget {
    int presses = 0;
    using QWidget::QWidget;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  };
  auto* page = new Page(window.get());
  page->setGeometry(0, 0, 400, 700);
  page->show();
  auto* o = overlay();
  o->raise();
  auto out = call("out", callFacts(D::OUTBOUND));
  calls.set(state<bloc::CallConnectingState>(out, {out}, {}));
  ASSERT_TRUE(o->isVisible());
  // The card's geometry is relative to the overlay, so it is moved by the overlay's position to
  // compare it with points in the window.
  const QRect card = o->draggable()->geometry().translated(o->pos());
  // 100 below the card is still inside the overlay's own rectangle, so finding the page there
  // means the layer leaves its empty area open.
  const QPoint beside(200, card.bottom() + 100);
  ASSERT_FALSE(card.contains(beside));
  QWidget* at = window->childAt(beside);
  EXPECT_EQ(at, page) << (at ? at->objectName().toStdString() : "none");
  // Through the window, routed as the system's own presses are.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, beside);
  EXPECT_EQ(page->presses, 1);
  EXPECT_NE(window->childAt(card.center()), page);
}

// The log-out question, a sheet or the modal layer over the page: the card waits under
// it, so the dialog's text is not hidden behind the card, and comes back after.
TEST_F(Badges, TheCardStaysUnderDialogsAndTheModalLayer) {
  auto* page = new QWidget(window.get());
  page->setGeometry(0, 0, 400, 700);
  page->show();
  // The modal layer lives inside the page, and the overlay is raised above that page. Stacking
  // alone would leave the card on top of it, so the card has to step aside.
  auto* modal = new ModalOverlay(page);
  auto* o = overlay();
  o->raise();
  auto out = call("out", callFacts(D::OUTBOUND));
  calls.set(state<bloc::CallConnectingState>(out, {out}, {party("Ann", "Lee", "(212) 555-0100")}));
  settle();
  ASSERT_TRUE(o->isVisible());
  const QPoint onCard = o->draggable()->geometry().translated(o->pos()).center();
  // Looks at what is really at the card's place in the window: the overlay, one of its
  // descendants, or something that covers them.
  auto cardAt = [&] {
    QWidget* w = window->childAt(onCard);
    return w && (w == o || o->isAncestorOf(w));
  };
  ASSERT_TRUE(cardAt());
  advance(400);  // the card has snapped to its place
  // The resting card asks the pages for its room, and keeps it while it waits under a
  // dialog or sheet over the whole window: the page under it does not move (a drop-down
  // list opened from one of its fields would otherwise stand away from that field). Under
  // a cover among the pages (the modal layer, the drawer) the pages get the whole window,
  // so that the cover fills it.
  const QRect room = o->draggable()->geometry();
  EXPECT_EQ(o->restingCard(), room);
  EXPECT_FALSE(o->restingCard().isEmpty());

  DialogLayer* dialog = openWarningDialog(window.get(), QStringLiteral("Are you sure you want to log out?"));
  settle();
  EXPECT_FALSE(o->isVisible());
  EXPECT_FALSE(cardAt()) << "the dialog is drawn over the card";
  EXPECT_EQ(o->restingCard(), room) << "the page keeps its place under the dialog";
  dialog->finish(false);
  settle();
  EXPECT_TRUE(cardAt()) << "the card is back once the dialog closed";
  EXPECT_EQ(o->restingCard(), o->draggable()->geometry());

  DialogLayer* sheet = AppPages::openBottomSheet(new QLabel(QStringLiteral("Sheet")), window.get(), QStringLiteral("Title"), 300);
  settle();
  EXPECT_FALSE(cardAt()) << "a sheet is drawn over the card";
  EXPECT_EQ(o->restingCard(), room) << "the page keeps its place under the sheet";
  sheet->finish(std::nullopt);
  settle();
  EXPECT_TRUE(cardAt());

  // No layout manages the modal layer here, so it is given the page's size by hand.
  modal->setGeometry(page->rect());
  modal->showModal(new QLabel(QStringLiteral("Log out?")));
  settle();
  EXPECT_FALSE(cardAt()) << "the modal layer is drawn over the card";
  EXPECT_TRUE(o->restingCard().isEmpty()) << "the modal layer among the pages has the whole window";
  modal->hideModal();
  settle();
  EXPECT_TRUE(cardAt());
  // The call ending while a dialog is open leaves no card behind it.
  openWarningDialog(window.get(), QStringLiteral("Are you sure you want to log out?"));
  // The dialog is still open when the call goes. Waiting under a dialog normally keeps the card's
  // room reserved, but without a call that room has to be given up.
  calls.set(bloc::CallInitialState());
  settle();
  EXPECT_EQ(o->shownKind(), CallBadgeKind::none);
  EXPECT_TRUE(o->restingCard().isEmpty());
}

// ---- The cards

struct InboundCase {
  // Also becomes the suffix of the test's name, so it must be unique and hold just letters, digits
  // or underscores.
  const char* name;
  CallFacts current;
  bool twoCalls;
  QStringList buttons;
  const char* declineAsset;
  // The expected width of the decline button: 48 with one call, and 43 with two, when the merge
  // button needs room beside it.
  int size;
};
// Joins the badge fixture with the parameter, so the table's cases can use the window and the
// helpers of the other badge tests.
class InboundCard : public Badges, public ::testing::WithParamInterface<InboundCase> {};

TEST_P(InboundCard, ButtonsFollowTheCallsAndTheState) {
  const InboundCase& k = GetParam();
  // Left empty, since this test looks at the card and presses nothing.
  dial::InboundCallBadge::Actions a;
  dial::InboundCallBadge card(QString(), QStringLiteral("(212) 555-0100"), a, k.current, k.twoCalls, window.get());
  card.resize(376, 90);
  card.show();
  QStringList shown;
  // Buttons are looked up in this fixed order, not in the order they appear on the card, so the
  // lists in the table have to follow it too.
  for (const char* b : {"Merge Button", "Accept Button", "Decline Button"})
    if (labelled(&card, QString::fromLatin1(b))) shown << QString::fromLatin1(b);
  EXPECT_EQ(shown, k.buttons);
  EXPECT_EQ(card.declineAsset(), QString::fromLatin1(k.declineAsset));
  EXPECT_EQ(labelled(&card, QStringLiteral("Decline Button"))->width(), k.size);
  // The card was built with an empty name and falls back to this text, with the number in bold.
  EXPECT_EQ(card.shownName(), QStringLiteral("Unknown Caller"));
  EXPECT_TRUE(card.numberBold());
}

// Takes the facts by value and changes that copy, so a table row can differ from the usual facts
// in a single flag.
CallFacts with(CallFacts f, std::function<void(CallFacts&)> change) {
  change(f);
  return f;
}
const char* kEnd = "assets/images/ic_callend.svg";
const char* kVoicemail = "assets/images/ic_voicemail.svg";
// The voicemail icon belongs to an unanswered ordinary call. Once the call is answered, or when it
// is a queue or monitoring call, the button shows the hang-up icon. Accept goes away after
// answering, and merge appears with a second call.
INSTANTIATE_TEST_SUITE_P(
    Table, InboundCard,
    ::testing::Values(
        InboundCase{"oneUnanswered", callFacts(D::INBOUND), false, {"Accept Button", "Decline Button"}, kVoicemail, 48},
        InboundCase{"twoUnanswered", callFacts(D::INBOUND), true,
                    {"Merge Button", "Accept Button", "Decline Button"}, kVoicemail, 43},
        InboundCase{"answered", callFacts(D::INBOUND, true), false, {"Decline Button"}, kEnd, 48},
        InboundCase{"queue", with(callFacts(D::INBOUND), [](CallFacts& f) { f.isQueueCall = true; }), false,
                    {"Accept Button", "Decline Button"}, kEnd, 48},
        InboundCase{"monitoring", with(callFacts(D::INBOUND), [](CallFacts& f) { f.isMwb = true; }), true,
                    {"Merge Button", "Accept Button", "Decline Button"}, kEnd, 43}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Badges, TheOverlaysCardsSendTheirEventsForTheCallTheyWereBuiltWith) {
  auto in = call("in", callFacts(D::INBOUND));
  auto other = call("other", callFacts(D::OUTBOUND, true));
  calls.set(state<bloc::CallConnectingState>(in, {in, other}, {party("Ann", "", "(212) 555-0100")}));
  auto* o = overlay();
  // Three buttons are tapped on this one card with no state change in between, so each event must
  // carry the call the card was built with, though another is listed.
  QWidget* card = o->badge();
  ASSERT_NE(card, nullptr);
  tap(labelled(card, QStringLiteral("Accept Button")));
  tap(labelled(card, QStringLiteral("Merge Button")));
  tap(labelled(card, QStringLiteral("Decline Button")));
  EXPECT_EQ(sentNames(), (QStringList{"OnAcceptCallEvent", "OnMergeCallEvent", "OnDeclineCallEvent"}));
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sentCall(i), in);
  // A tap beside the buttons brings the KEYPAD tab back.
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(120, 45));
  // Exactly 1 after three button taps and one tap beside them, so the buttons do not switch the
  // tab as well.
  EXPECT_EQ(toKeypad, 1);
  // An answered inbound call's red button ends it.
  sent.clear();
  factsOf(in).isConfirmed = true;
  // Changing the fact is not enough; the overlay needs a new state to rebuild its card. The card
  // is then asked for again, as the earlier pointer may no longer be the one shown.
  calls.set(state<bloc::CallConnectedState>(in, {in}, {}));
  tap(labelled(o->badge(), QStringLiteral("Decline Button")));
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
  // The outbound card hangs up.
  sent.clear();
  calls.set(state<bloc::CallConnectedState>(other, {other}, {}));
  tap(labelled(o->badge(), QStringLiteral("Hangup Button")));
  EXPECT_EQ(sentNames(), QStringList{"OnHangupCallEvent"});
  EXPECT_EQ(sentCall(0), other);
}

// Both directions are tried, as the red button sits on a different card in each: decline on the
// inbound one, hang-up on the outbound one. With a participant present the tap goes to the
// monitoring port, and no call event may be sent.
TEST_F(Badges, AMonitoringLegWithParticipantsLeavesThroughItsHolderNeverTheCallStateMachine) {
  std::vector<QString> left;
  ports.mwbHangUp = [&](const bloc::CallPtr&, const sip::MwbParticipant& p) { left.push_back(p.managerId); };
  for (D d : {D::INBOUND, D::OUTBOUND}) {
    CallFacts f = callFacts(d, true);
    f.isMwb = true;
    f.mwbParticipants = {sip::MwbParticipant{QStringLiteral("m"), QStringLiteral("d"), sip::MonitorWhisperBargeMode::MONITOR}};
    auto c = call(d == D::INBOUND ? "in" : "out", f);
    calls.set(state<bloc::CallConnectedState>(c, {c}, {}));
    auto* o = overlay();
    tap(labelled(o->badge(), d == D::INBOUND ? QStringLiteral("Decline Button") : QStringLiteral("Hangup Button")));
    // Removed so that the next direction starts with a single overlay listening to the holders.
    delete o;
  }
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(sent.empty());
}

// ---- The floating holder's state

class Drag : public ::testing::Test {
 protected:
  DraggableButtonBloc bloc;
  // Sends one drag step. The position stays between 50 and the area's height less 180, which is
  // 440 for the default 620.
  void move(double dy, double areaHeight = 620) {
    bloc.add(UpdateButtonPositionEvent{QPointF(0, dy), DraggableButtonBloc::kMinY, DraggableButtonBloc::maxYFor(areaHeight)});
  }
  // Sends the snap event after a drag and nothing otherwise, which is how a plain tap is told
  // apart from a drag.
  void release() {
    if (bloc.state().dragging) bloc.add(SetInitialPositionEvent{bloc.state().position});
  }
  double y() const { return bloc.state().position.y(); }
};

TEST_F(Drag, StaysWithinItsBoundsAndSnapsToTheNearerEndOrUpAfterAnUpwardMove) {
  bloc.add(SetInitialPositionEvent{QPointF(0, 80)});
  // 0 lies outside the drag range of 50 to 440; the position enters the range with the first move.
  EXPECT_EQ(y(), 0) << "the first snap works from the state, not the offset";
  EXPECT_TRUE(bloc.state().snapping);
  move(-100);
  EXPECT_EQ(y(), 50);
  move(1000);
  EXPECT_EQ(y(), 440);  // 620 - 180
  EXPECT_TRUE(bloc.state().dragging);
  EXPECT_FALSE(bloc.state().snapping);
  // In the lower half, an upward last move still goes to the top.
  move(-20);
  release();
  // The card was at 420, well into the lower half, and goes up because its last move was upward.
  EXPECT_EQ(y(), 50);
  EXPECT_TRUE(bloc.state().snapping);
  EXPECT_FALSE(bloc.state().dragging);
  // Downward below the middle (245): the bottom; above it: the top.
  move(200);
  // 50 and 200 make 250, past the middle of 245.
  release();
  EXPECT_EQ(y(), 440);
  // From 440 up to 140, then down again to 190. The last move is downward, so the half decides and
  // not the direction.
  move(-300);
  move(50);
  release();
  EXPECT_EQ(y(), 50) << "190 is above the middle";
  // 50 and 195 make exactly 245, the middle of 50 and 440.
  move(195);
  release();
  EXPECT_EQ(y(), 440) << "the middle itself goes down";
}

TEST_F(Drag, APlainTapLeavesThePosition) {
  move(300);
  release();
  const double before = y();
  // The first release ended the drag, so this one sends no event and the position stays.
  release();  // no drag in between
  EXPECT_EQ(y(), before);
}

TEST_F(Drag, AShortAreaNeverInvertsTheRange) {
  // 200 less 180 would give 20, under the minimum of 50, so the upper bound is raised to 50 and
  // the card has a single place left.
  move(500, 200);
  EXPECT_EQ(y(), 50);
  EXPECT_EQ(bloc.state().maxY, 50);
  // The bound is passed in directly, without maxYFor(), so the bloc has to hold the range by
  // itself.
  bloc.add(UpdateButtonPositionEvent{QPointF(0, 500), 50, -30});  // a sender that did not guard
  EXPECT_EQ(y(), 50);
}

// ---- The floating holder on screen

class Floating : public kqtest::UiTest {
 protected:
  // Puts the holder on a 540-high area without the overlay, with a plain label as its card. The
  // range is then 50 to 360 and its middle 205.
  void SetUp() override {
    UiTest::SetUp();
    area = new QWidget(window.get());
    area->setGeometry(0, 80, 400, 540);
    area->show();
    card = new QLabel(QStringLiteral("card"));
    button = new dial::DraggableFloatingActionButton(card, area, QPointF(0, 20), area);
    button->show();
    settle();
  }
  // Presses, moves in four equal steps and releases on the given widget. A drag of 240 passes
  // through 60, 120, 180 and 240, so the holder sees a gradual movement and not one jump.
  void drag(QWidget* on, int dy) {
    const QPoint start(100, 40);
    QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step) {
      // Built by hand to state that the left button is held. A move names no button as its cause,
      // so the first button value is none and the second carries the held one.
      QMouseEvent m(QEvent::MouseMove, QPointF(start.x(), start.y() + dy * step / 4),
                    on->mapToGlobal(QPointF(start.x(), start.y() + dy * step / 4)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
      QApplication::sendEvent(on, &m);
    }
    QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, QPoint(start.x(), start.y() + dy));
  }
  QWidget* area = nullptr;
  QLabel* card = nullptr;
  dial::DraggableFloatingActionButton* button = nullptr;
};

TEST_F(Floating, ADragFollowsThePointerAndTheReleaseSnapsIn300Ms) {
  EXPECT_EQ(button->shownY(), 0);
  EXPECT_EQ(button->x(), 8);
  // 8 on the left and 16 on the right.
  EXPECT_EQ(button->width(), 400 - 24);
  EXPECT_EQ(button->height(), 90);
  drag(card, 240);  // down to 240, past the middle (205): the release snaps to the bottom
  EXPECT_TRUE(button->isAnimating());
  advance(150);
  EXPECT_TRUE(button->isAnimating());
  // 150 and 160 make 310, just past the 300 ms the snap takes.
  advance(160);
  EXPECT_FALSE(button->isAnimating());
  EXPECT_EQ(button->shownY(), 540 - 180);
  // 360 less 40 is 320, still in the lower half, so it is the direction that sends the card up.
  drag(card, -40);
  advance(300);
  EXPECT_EQ(button->shownY(), 50) << "an upward release goes to the top";
}

TEST_F(Floating, TheHandleJumpsToTheOtherEndWithoutAnimationAndADragDoesNotPressAButton) {
  QTest::mouseClick(button->handle(), Qt::LeftButton);
  EXPECT_FALSE(button->isAnimating());
  // From its starting place at 0 the card goes to the bottom. The second click takes it to 50, the
  // top of the range, and not back to 0.
  EXPECT_EQ(button->shownY(), 360);
  QTest::mouseClick(button->handle(), Qt::LeftButton);
  EXPECT_EQ(button->shownY(), 50);
  // A drag that starts on a button moves the card and leaves the button unpressed.
  int clicks = 0;
  auto* hangUp = new QPushButton(QStringLiteral("x"), card);
  hangUp->setGeometry(300, 20, 48, 48);
  hangUp->show();
  QObject::connect(hangUp, &QPushButton::clicked, [&] { ++clicks; });
  drag(hangUp, 250);
  advance(300);
  EXPECT_EQ(clicks, 0);
  // 50 and 250 make 300, past the middle of 205, so the card went to the bottom although the drag
  // began on the button.
  EXPECT_EQ(button->shownY(), 360);
  QTest::mouseClick(hangUp, Qt::LeftButton);
  EXPECT_EQ(clicks, 1) << "a plain tap still presses it";
}

// ---- The failed-call toast

TEST_F(Badges, TheFailedCallToastSpansTheWindowWithItsTitleAndPlainMessageFor4Seconds) {
  // The tags are there to show that the message is displayed as written and not read as rich text.
  CallFailedToast::present(QStringLiteral("<i>Please enter at least 3 digits.</i>"));
  settle();
  QWidget* bar = AppMessage::queue()->currentBar();
  ASSERT_NE(bar, nullptr);
  // Gives null if the bar on show is of another kind, which the next line catches.
  auto* toast = qobject_cast<CallFailedToast*>(bar);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Call Failed"));
  auto* message = toast->findChild<QLabel*>(QStringLiteral("message"));
  EXPECT_EQ(message->text(), QStringLiteral("<i>Please enter at least 3 digits.</i>"));
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(toast->geometry().width(), 400);
  // In Qt bottom() is top plus height less 1, so 699 is the last row of the 700-high window.
  EXPECT_EQ(toast->geometry().bottom(), 699);
  // One millisecond short of the 4 seconds, and the next step completes them, so the limit is
  // checked from both sides.
  advance(3999);
  EXPECT_NE(AppMessage::queue()->currentBar(), nullptr);
  advance(1);
  EXPECT_EQ(AppMessage::queue()->currentBar(), nullptr);
}

}  // namespace
