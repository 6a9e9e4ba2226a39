// The call views, badges and the failed-call toast on a real X server, written under
// KQ_SCREENSHOT_DIR for the developer to look at: each call situation the SIPp table
// drives, a conference and its leave dialog, both badges with and without Merge, the
// floating badge at the top and at the bottom, and the toast.

#include "../in_call_fixture.h"

#include "bloc/app_state.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/modal_overlay.h"
#include "components/tween.h"
#include "components/widget_view.h"
#include "core/bloc/cubit.h"
#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"
#include "features/dial/presentation/widgets/badges/draggable_floating_action_button.h"
#include "features/dial/presentation/widgets/connecting/call_connecting.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/call_inbound_while_incall.h"
#include "widgets/call_failed_toast.h"

#include <QDir>
#include <QLabel>

namespace {

using dial::CallFacts;
using kqtest::party;
using D = sip::CallDirectionEnum;

using kqtest::Holder;

// Builds call views, badges and a toast in the fixture's window and saves a PNG of each step,
// asserting little beyond a successful save. Facts made by answered() or ringingIn() are
// registered with call(), wrapped in a bloc state and given to a view; full() swaps that view in,
// and save() settles and grabs the window. Ports, streams and registered calls are shared within a
// test, so a picture depends on the steps before it: a flag set through factsOf() stays set until
// a later step clears it.
class InCallScreens : public kqtest::InCallTest {
 protected:
  void SetUp() override {
    InCallTest::SetUp();
    ports.isVoicemailDropEnabled = [] { return true; };
    ports.showVoicemailDrop = [](QWidget*, const QString&) {};
    ports.isNoteLocationSoftPhone = [] { return true; };
    ports.callSummaryEnabled = [] { return true; };
    rec.now = dial::CallRecordingStatus::RECORDING;
    ports.recording = &rec;
    queueNames.insert(QStringLiteral("session-queue"), QStringLiteral("Support Line"));
  }
  // Grabs the whole window rather than one view, so a badge, dialog or toast lying over the page
  // is in the picture too. The ASSERT returns from this helper only: after a failed save the test
  // is marked failed, but the caller goes on to its next picture.
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/incall_") + name + QStringLiteral(".png")));
  }
  // Makes w the one full-size view. The previous view is deleted first, so it can neither show
  // through nor react to the next timer signal; on the first call that pointer is null and the
  // delete does nothing.
  template <typename W>
  W* full(W* w) {
    delete shown;
    shown = w;
    w->setParent(window.get());
    w->setGeometry(0, 0, 400, 700);
    // Needed even when the window is already visible, because setParent() leaves a widget hidden.
    w->show();
    settle();
    return w;
  }
  // The start time is the present moment, so a step that wants a longer duration on screen emits
  // callTimerSeconds itself.
  CallFacts answered(D d, std::vector<models::Participant> session) {
    CallFacts f;
    f.direction = d;
    f.isConfirmed = true;
    f.state = sip::CallStateEnum::CONFIRMED;
    f.timerStartedAt = core::DateTime::now();
    f.cdrCallId = QStringLiteral("cdr");
    f.sessionParticipants = std::move(session);
    return f;
  }
  // Leaves isConfirmed and the timer start at their defaults, as nobody has answered yet; a queue
  // call differs from a direct one only in its flag.
  CallFacts ringingIn(bool queue, std::vector<models::Participant> session) {
    CallFacts f;
    f.direction = D::INBOUND;
    f.state = sip::CallStateEnum::PROGRESS;
    f.isQueueCall = queue;
    f.sessionParticipants = std::move(session);
    return f;
  }
  const models::Participant ann = party("Ann", "Lee", "+12125550100", models::ParticipantTypeEnum::Contact);
  const models::Participant bo = party("Bo", "Ray", "+16465550177", models::ParticipantTypeEnum::Contact);
  const models::Participant unknown = party("", "", "+17185550142");
  kqtest::FakeRecording rec;
  Tween ring{3000};
  // The view that full() put up last. The window owns it as its parent, and full() deletes it
  // before showing the next.
  QWidget* shown = nullptr;
};

TEST_F(InCallScreens, CallViews) {
  // Outgoing, ringing.
  CallFacts out;
  out.direction = D::OUTBOUND;
  out.state = sip::CallStateEnum::PROGRESS;
  out.sessionParticipants = {ann};
  auto dialling = call("out", out);
  full(new dial::CallConnectingView(state<bloc::CallConnectingState>(dialling, {dialling}, {ann}), ports, &ring));
  advance(700);
  save(QStringLiteral("outgoing_ringing"));

  // Outgoing, answered, 2:35 in, recording.
  auto talking = call("talk", answered(D::OUTBOUND, {ann}));
  full(new dial::CallConnectedView(state<bloc::CallConnectedState>(talking, {talking}, {ann}), ports));
  // Emitted after the view is built, because a signal reaches only receivers that are already
  // connected. 155 seconds is 2 × 60 + 35.
  Q_EMIT streams.callTimerSeconds(155);
  save(QStringLiteral("outgoing_answered"));

  // The same call muted and held.
  factsOf(talking).isMuted = true;
  factsOf(talking).isOnHold = true;
  // Both flags remain on the stored facts after this picture, so the call is still muted and held
  // in the second-caller step.
  full(new dial::CallConnectedView(state<bloc::CallConnectedState>(talking, {talking}, {ann}), ports));
  save(QStringLiteral("muted_held"));

  // Incoming direct and through a queue.
  auto direct = call("direct", ringingIn(false, {unknown}));
  full(new dial::CallConnectingView(state<bloc::CallConnectingState>(direct, {direct}, {unknown}), ports, &ring));
  save(QStringLiteral("incoming_direct"));
  auto queued = call("queue", ringingIn(true, {bo}));
  full(new dial::CallConnectingView(state<bloc::CallConnectingState>(queued, {queued}, {bo}), ports, &ring));
  save(QStringLiteral("incoming_queue"));

  // A second caller during the call.
  auto second = call("second", ringingIn(false, {bo}));
  // The ringing call is the current one and stands first; the two lists run in the same order, bo
  // for second and ann for talking.
  full(new dial::CallInboundWhileIncallView(state<bloc::CallConnectedState>(second, {second, talking}, {bo, ann}), ports));
  Q_EMIT streams.callTimerSeconds(163);
  save(QStringLiteral("second_caller"));

  // Held and accepted: the held call's card under the answered one.
  factsOf(talking).isMuted = false;
  // Only the mute was taken back: isOnHold is still true from the muted_held step, which is what
  // makes talking the held call here.
  auto accepted = call("accepted", answered(D::INBOUND, {bo}));
  full(new dial::CallConnectedView(state<bloc::CallConnectedState>(accepted, {accepted, talking}, {bo, ann}), ports));
  save(QStringLiteral("held_call_card"));

  // A conference, and its leave dialog on the modal layer.
  CallFacts conf = answered(D::OUTBOUND, {ann, bo});
  conf.isConferenced = true;
  auto conference = call("conf", conf);
  // One call carries both participants, and the conference state goes to the same view class as an
  // ordinary connected call.
  full(new dial::CallConnectedView(state<bloc::CallConferenceState>(conference, {conference}, {ann, bo}), ports));
  save(QStringLiteral("conference"));
  tap(labelled(shown, QStringLiteral("End call button")));
  advance(0);
  // Ending a conference asks for a dialog first. The request lands in modals, and its count is
  // checked before modals[0] is read.
  ASSERT_EQ(modals.size(), 1u);
  auto* layer = new ModalOverlay(window.get());
  layer->setGeometry(0, 0, 400, 700);
  layer->showModal(ui::buildView(modals[0], nullptr));
  save(QStringLiteral("leave_conference_dialog"));
  // Removed by hand, since full() deletes only the view in shown and this layer would cover the
  // next picture.
  delete layer;

  // An incoming call announced before its INVITE.
  bloc::CallInboundConnectingNotificationState notice({}, QStringLiteral("(212) 555-0100"), QStringLiteral("Ann Lee"),
                                                      Json::object(), {ann});
  full(new dial::CallInboundNotificationConnectingView(notice, &ring));
  save(QStringLiteral("inbound_notification"));
}

// Unlike the call views, a single overlay lives through the whole test, and each set() on the
// calls holder changes what it shows.
TEST_F(InCallScreens, BadgesAndToast) {
  auto* page = new QLabel(QStringLiteral("CONTACTS page"), window.get());
  page->setAlignment(Qt::AlignCenter);
  page->setGeometry(0, 0, 400, 700);
  page->show();
  Holder<bloc::CallBlocState> calls{bloc::CallInitialState()};
  Holder<bloc::AppState> app{bloc::AppState{}};
  Holder<int> tab{bloc::CONTACTS};
  auto* overlay = new dial::CallBadgeOverlay(&calls, &app, &tab, ports, window.get());
  // Leaves 80 pixels free at the top and, as 80 + 540 = 620 of 700, another 80 at the bottom.
  overlay->setGeometry(0, 80, 400, 540);

  auto in = call("in", ringingIn(false, {bo}));
  calls.set(state<bloc::CallConnectingState>(in, {in}, {bo}));
  save(QStringLiteral("badge_inbound"));
  auto talking = call("talk", answered(D::OUTBOUND, {ann}));
  // The answered call joins the list while the ringing one stays current; this second call is what
  // brings in Merge.
  calls.set(state<bloc::CallConnectingState>(in, {in, talking}, {bo, ann}));
  save(QStringLiteral("badge_inbound_merge"));
  calls.set(state<bloc::CallConnectedState>(talking, {talking}, {ann}));
  save(QStringLiteral("badge_outbound"));
  auto* holder = overlay->draggable();
  ASSERT_TRUE(holder);
  // The handle works as a toggle: this click sends the badge to the bottom, the next one back to
  // the top.
  QTest::mouseClick(holder->handle(), Qt::LeftButton);
  save(QStringLiteral("badge_floating_bottom"));
  QTest::mouseClick(holder->handle(), Qt::LeftButton);
  save(QStringLiteral("badge_floating_top"));
  auto unnamed = call("unnamed", ringingIn(true, {unknown}));
  calls.set(state<bloc::CallConnectingState>(unnamed, {unnamed, talking}, {unknown, ann}));
  save(QStringLiteral("badge_unknown_queue_merge"));

  // Takes the badge away first, so that the toast is pictured without a call on screen.
  calls.set(bloc::CallInitialState());
  CallFailedToast::present(QStringLiteral("You can not call yourself."));
  save(QStringLiteral("failed_call_toast"));
}

}  // namespace
