// Where a recording is made and who may read it: the program's own recordings
// folder (never Documents), owner-only, and the recording the owner's alone.
#include "bloc/recorder/recorder_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include "scripted_recorder.h"
#include "temp_home.h"

namespace {

// Pumps the event loop until the condition holds or about five seconds have passed, because work
// queued for this thread runs only while it processes events. The condition is asked once more at
// the end, so a timeout reports its final state.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

// Uses lstat, so a symbolic link is judged itself and not its target. A path that cannot be read
// gives 0, which equals neither 0700 nor 0600 and so fails the checks.
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Drives one start and stop through a recorder of its own. An empty path means that one of the two
// states was not reached in time, so callers must check for it.
QString recordOnce(recorder::RecorderPorts ports) {
  recorder::RecorderBloc rec(std::move(ports));
  rec.add(recorder::InitialiseRecorderEvent{});
  rec.add(recorder::RecorderStartEvent{});
  if (!waitFor([&] { return rec.state().status == recorder::RecordStatus::recording; })) return {};
  rec.add(recorder::RecorderStopEvent{});
  if (!waitFor([&] { return rec.state().status == recorder::RecordStatus::stopped; })) return {};
  const QString path = rec.audioPath();
  rec.close();
  return path;
}

TEST(RecorderFiles, ARecordingIsTheOwnersAloneAndStaysOutOfDocuments) {
  kqtest::TempHome home;
  // Under 022 a plainly created folder would be 0755 and a file 0644, so the owner-only modes
  // expected below cannot come from the umask. The old mask is restored before the first ASSERT,
  // which would leave the test early.
  const mode_t before = ::umask(022);
  recorder::RecorderPorts ports = kqtest::scriptedRecorderPorts({});
  ports.recordingsFolder = nullptr;  // the program's own folder
  const QString path = recordOnce(ports);
  ::umask(before);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_FALSE(path.startsWith(home.documents())) << path.toStdString();
  EXPECT_EQ(QFileInfo(path).absolutePath(),
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recordings"));
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST(RecorderFiles, AFolderOpenToOthersIsNarrowedAndALinkInItsPlaceRefused) {
  kqtest::TempHome home;
  const QString open = home.root() + QStringLiteral("/open");
  ASSERT_TRUE(QDir().mkpath(open));
  ::chmod(QFile::encodeName(open).constData(), 0777);
  recorder::RecorderPorts ports = kqtest::scriptedRecorderPorts([open] { return open; });
  const QString path = recordOnce(ports);
  ASSERT_TRUE(path.startsWith(open + u'/')) << path.toStdString();
  // The folder was set to 0777 by chmod, which the umask does not trim, so 0700 here proves that
  // an existing folder was narrowed.
  EXPECT_EQ(modeOf(open), 0700u);

  const QString link = home.root() + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(home.documents(), link));
  QStringList toasts;
  recorder::RecorderPorts linked = kqtest::scriptedRecorderPorts([link] { return link; });
  // The callback holds a reference to the list, which is declared before the recorder and so
  // outlives it.
  linked.toast = [&](const QString& t) { toasts << t; };
  recorder::RecorderBloc rec(linked);
  rec.add(recorder::InitialiseRecorderEvent{});
  rec.add(recorder::RecorderStartEvent{});
  // Waits for the message, as recordOnce would wait for a recording state that a refused folder
  // should not reach.
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Something went wrong")});
  // The link points at Documents, so a file there would mean the recording had followed it.
  EXPECT_TRUE(QDir(home.documents()).entryList(QDir::Files).isEmpty());
  rec.close();
}

}  // namespace
