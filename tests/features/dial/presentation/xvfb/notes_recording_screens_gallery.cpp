// The notes panel during ("Save Draft") and after ("Apply", goals wording) a call,
// over the GraphQL test server, and the REC badge and RECORD button of the connected
// call in each recording status, written under KQ_SCREENSHOT_DIR for the developer to
// look at.

#include "../in_call_fixture.h"
#include "../notes_panel_peer.h"

#include "components/dialog_layer.h"
#include "components/text_area.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"

#include <QDir>
#include <QPlainTextEdit>

namespace {

using kqtest::NotesPeer;

// Saves pictures of the notes panel and of the connected call view, grabbing the widget itself
// instead of the window. For the panel, a NotesPeer supplies the bloc and ports, and panel()
// returns once the categories have left their initial state. For the recording badge, a table of
// rows drives the fake recorder and the online flag, with a new view for each row.
class NotesRecordingScreens : public kqtest::InCallTest {
 protected:
  void save(QWidget* w, const QString& name) {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(w->grab().save(dir + u'/' + name + QStringLiteral(".png")));
  }
  // The wait is needed because a grab made earlier would show the panel before its categories
  // arrive. A timeout is recorded as a failure but the panel is still returned, so callers need no
  // null check.
  dial::NotesBottomSheet* panel(NotesPeer& peer, notes_category::NotesPanelInputs in) {
    auto* p = new dial::NotesBottomSheet(peer.bloc.get(), std::move(in), peer.ports(), window.get());
    p->setGeometry(0, 0, 400, 560);
    p->show();
    EXPECT_TRUE(NotesPeer::waitFor(
        [&] { return !std::holds_alternative<notes_category::CategoryInitial>(peer.bloc->state()); }));
    return p;
  }
};

TEST_F(NotesRecordingScreens, NotesPanel) {
  {
    NotesPeer peer;
    // The confirmed call has the same id as the panel's input, which makes this the during-call
    // panel; the second block sets no call and gets the after-call one.
    peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-shot"));
    auto* p = panel(peer, {QStringLiteral("ok-shot"), {}, {}, {}});
    p->noteField()->field()->setPlainText(QStringLiteral("Asked for a quote on the yearly plan; call back Monday."));
    save(p, QStringLiteral("notes_panel_during_call_save_draft"));
    // The panel holds a plain pointer to the peer's bloc while the window is its parent, so it
    // must go before the peer leaves scope.
    delete p;
  }
  {
    NotesPeer peer("vincere-co");
    auto* p = panel(peer, {QStringLiteral("ok-shot"), {}, {}, QStringLiteral("candidate")});
    p->noteField()->field()->setPlainText(QStringLiteral("Second interview booked."));
    save(p, QStringLiteral("notes_panel_after_call_apply_goals"));
    delete p;
  }
}

TEST_F(NotesRecordingScreens, RecBadgeAndRecordButton) {
  kqtest::FakeRecording rec;
  ports.recording = &rec;
  const auto ann = kqtest::party("Ann", "Lee", "+12125550100", models::ParticipantTypeEnum::Contact);
  dial::CallFacts f;
  f.direction = sip::CallDirectionEnum::OUTBOUND;
  f.isConfirmed = true;
  f.state = sip::CallStateEnum::CONFIRMED;
  f.timerStartedAt = core::DateTime::now();
  f.sessionParticipants = {ann};
  auto talking = call("talk", f);
  struct Row {
    const char* name;
    dial::CallRecordingStatus status;
    bool online;
    bool pauseResume;
  };
  const Row rows[] = {
      {"rec_badge_on_record_pause_icon", dial::CallRecordingStatus::RECORDING, true, true},
      {"rec_badge_paused_record_resume_icon", dial::CallRecordingStatus::PAUSE, true, true},
      {"rec_badge_offline_white", dial::CallRecordingStatus::RECORDING, false, true},
      {"rec_badge_on_pause_resume_off", dial::CallRecordingStatus::RECORDING, true, false},
      {"record_not_started", dial::CallRecordingStatus::INITIAL, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row sets all three values before its view is built, so nothing carries over from the
    // row before.
    rec.now = r.status;
    rec.pauseResume = r.pauseResume;
    online = r.online;
    auto* view = new dial::CallConnectedView(state<bloc::CallConnectedState>(talking, {talking}, {ann}), ports);
    view->setParent(window.get());
    view->setGeometry(0, 0, 400, 700);
    view->show();
    // 95 seconds is 1:35 on the call timer.
    Q_EMIT streams.callTimerSeconds(95);
    save(view, QString::fromLatin1(r.name));
    delete view;
  }
}

}  // namespace
