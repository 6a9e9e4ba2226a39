// The recorder view on a real X server over its holder with a scripted platform
// recorder (the sound server's part is in the recorder's integration test): the
// controls and the time box of each state, the seconds that stand while paused, the
// file deleted when the view goes, and screenshots of the three states.
#include "components/app_fonts.h"
#include "components/recorder/recorder.h"
#include "core/time/virtual_clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace recorder {
namespace {

// Stands in for the platform recorder. No override suspends, so each call is complete when it
// returns its task, and the waiting left in these tests is for the holder and the view. The only
// state is the path of the last start, which both stop() and isRecording() read.
class ScriptedRecorder : public platform::recorder::AudioRecorder {
 public:
  bool permission = true;
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return permission; }
  QCoro::Task<bool> isEncoderSupported(platform::recorder::AudioEncoder) override { co_return true; }
  QCoro::Task<QList<platform::recorder::InputDevice>> listInputDevices() override { co_return {}; }
  // Writes a real three-byte file at the path the holder chose, so the checks that it exists after
  // Stop and is gone with the view look at the disk and not at a flag.
  QCoro::Task<> start(platform::recorder::RecordConfig, QString p) override {
    path = p;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write("m4a");
    co_return;
  }
  QCoro::Task<> pause() override { co_return; }
  QCoro::Task<> resume() override { co_return; }
  // Before any start the path is empty and the answer is nullopt. Afterwards it is the last
  // started path, which is not cleared, so a second stop() gives the same path again.
  QCoro::Task<std::optional<QString>> stop() override { co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path); }
  QCoro::Task<bool> isRecording() override { co_return !path.isEmpty(); }
  // Stays false even after pause(), so the paused state that the test sees cannot come from the
  // recorder.
  QCoro::Task<bool> isPaused() override { co_return false; }
  void dispose() override {}
};

class RecorderScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    ASSERT_TRUE(docs.isValid());
    RecorderPorts ports;
    // The permission is copied when the holder asks for a recorder. Changing the field later does
    // not reach a recorder that already exists.
    ports.createRecorder = [this]() -> std::unique_ptr<platform::recorder::AudioRecorder> {
      auto r = std::make_unique<ScriptedRecorder>();
      r->permission = permission;
      return r;
    };
    ports.recordingsFolder = [this] { return docs.path(); };
    ports.toast = [this](const QString& t) { toasts << t; };
    bloc = new RecorderBloc(ports);
    host.resize(400, 200);
    QPalette white = host.palette();
    white.setColor(QPalette::Window, Qt::white);
    host.setPalette(white);
    host.setAutoFillBackground(true);
    // The view is a child of host while the holder is a plain pointer of the fixture. The stop
    // callback reads the bloc member when it runs, so it reaches whichever holder the fixture then
    // has.
    view = new Recorder(bloc, [this] { bloc->add(RecorderStopEvent{}); }, [this](const QString& e) { tracked << e; }, &host);
    view->move(16, 16);
    view->resize(360, 160);
    host.show();
    settle();
  }
  // Deletes the holder object only. A test that runs to its end has deleted the view before this,
  // so the view does not outlive the holder it points to.
  void TearDown() override { delete bloc; }
  // Five rounds of at least 5 ms let queued events and repaints through. This is real time: the
  // virtual clock stands still here, so settling cannot change the seconds shown.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(5);
    }
  }
  // Advances second by second instead of in one jump, so a timer that re-arms itself each second
  // gets its turn at every step. tick(12) makes twelve steps of 1000 ms and then settles once.
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) clock.advance(core::time::Millis(1000));
    settle();
  }
  // The folder must exist first, since saving a pixmap does not create it. A failed ASSERT here
  // leaves this helper only; the calling test is marked failed but runs on.
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(host.grab().save(dir + QStringLiteral("/recorder_") + name + QStringLiteral(".png")));
  }

  // Must be declared before useClock, which refers to it: members are destroyed in reverse order,
  // so the scope ends while the clock still exists. Both stand before SetUp builds the holder.
  core::time::VirtualClock clock;
  core::time::ScopedClock useClock{clock};
  QTemporaryDir docs;
  bool permission = true;
  QWidget host;
  RecorderBloc* bloc = nullptr;
  Recorder* view = nullptr;
  QStringList toasts, tracked;
};

TEST_F(RecorderScreens, RecordPauseResumeStopAndTheSecondsThatStandWhilePaused) {
  EXPECT_EQ(view->buttonLabels(), QStringList{"Record"});
  EXPECT_EQ(view->shownTime(), QStringLiteral("00:00"));
  EXPECT_FALSE(view->showsRec());
  save(QStringLiteral("stopped"));

  ASSERT_TRUE(view->press(QStringLiteral("Record")));
  settle();
  EXPECT_EQ(tracked, QStringList{"Click OnRecordVoicemail"});
  EXPECT_EQ(bloc->state().status, RecordStatus::recording);
  EXPECT_EQ(view->buttonLabels(), (QStringList{"Pause", "Stop"}));
  EXPECT_TRUE(view->showsRec());
  tick(12);
  EXPECT_EQ(view->shownTime(), QStringLiteral("00:12"));
  save(QStringLiteral("recording"));

  ASSERT_TRUE(view->press(QStringLiteral("Pause")));
  settle();
  EXPECT_EQ(view->buttonLabels(), (QStringList{"Resume", "Stop"}));
  EXPECT_FALSE(view->showsRec());
  // Five more virtual seconds pass, yet the box has to keep 00:12 and not jump to 00:17.
  tick(5);
  EXPECT_EQ(view->shownTime(), QStringLiteral("00:12")) << "the count stands while paused";
  save(QStringLiteral("paused"));

  ASSERT_TRUE(view->press(QStringLiteral("Resume")));
  settle();
  // Pins the edge of the first second after the resume: at 999 ms the box still shows 00:12, and
  // the one millisecond that completes 1000 turns it to 00:13. The paused seconds are not caught
  // up.
  clock.advance(core::time::Millis(999));
  settle();
  EXPECT_EQ(view->shownTime(), QStringLiteral("00:12"));
  clock.advance(core::time::Millis(1));
  settle();
  EXPECT_EQ(view->shownTime(), QStringLiteral("00:13")) << "the first tick comes a second after the resume";

  ASSERT_TRUE(view->press(QStringLiteral("Stop")));
  settle();
  EXPECT_EQ(bloc->state().status, RecordStatus::stopped);
  // Taken before the view goes, because the holder is closed by then and the path is still needed
  // to look for the file.
  const QString path = bloc->audioPath();
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("voicemail_")));

  // Deleting the view closes the holder and removes the file, but does not free the holder. That
  // is why isClosed() can still be asked below and TearDown can delete it.
  delete view;
  EXPECT_FALSE(QFileInfo::exists(path)) << "the view takes its recording with it";
  EXPECT_TRUE(bloc->isClosed());
}

TEST_F(RecorderScreens, ARefusedStartStaysStoppedAndTells) {
  // The pair from SetUp was built with permission granted, so it is replaced. The view goes first
  // because it uses the holder.
  delete view;
  delete bloc;
  permission = false;
  RecorderPorts ports;
  ports.createRecorder = [this]() -> std::unique_ptr<platform::recorder::AudioRecorder> {
    auto r = std::make_unique<ScriptedRecorder>();
    r->permission = permission;
    return r;
  };
  ports.recordingsFolder = [this] { return docs.path(); };
  ports.toast = [this](const QString& t) { toasts << t; };
  bloc = new RecorderBloc(ports);
  // The tracking callback is left empty, so the press below also covers a view without one. A
  // child added to a host that is already shown stays hidden until show(), so this test reads the
  // view's state and takes no screenshot.
  view = new Recorder(bloc, [this] { bloc->add(RecorderStopEvent{}); }, {}, &host);
  settle();
  ASSERT_TRUE(view->press(QStringLiteral("Record")));
  settle();
  EXPECT_EQ(bloc->state().status, RecordStatus::stopped);
  EXPECT_EQ(view->buttonLabels(), QStringList{"Record"});
  EXPECT_FALSE(view->showsRec());
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  delete view;
  view = nullptr;
}

}  // namespace
}  // namespace recorder
