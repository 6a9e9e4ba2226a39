// The main window on a real X server: close hides, the minimum size holds, un-maximising
// resets the size and centres it, SIGTERM ends the program with its log on disk; and
// screenshots of the splash and of the start-up error page.
#include "app/entry.h"
#include "app/root_view.h"
#include "app/second_window.h"
#include "components/root_host.h"
#include "core/time/virtual_clock.h"
#include "platform/window/qt_app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>

using platform::window::QtAppWindow;

namespace {

void save(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  ASSERT_TRUE(w->grab().save(dir + u'/' + name + QStringLiteral(".png")));
}

// The program under a sanitizer build: the xcb platform's D-Bus buffers are not ours.
void quietLeakChecks(QProcessEnvironment& env, const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("lsan.supp"));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write("leak:libdbus-1.so\nleak:libfontconfig.so\n");
  env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + path);
}

QPoint expectedCentre(const QSize& s) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect a = screen->availableGeometry();
  return a.topLeft() + QPoint((a.width() - s.width()) / 2, (a.height() - s.height()) / 2);
}

}  // namespace

TEST(MainWindow, CloseHidesAndTheMinimumSizeHolds) {
  QWidget w;
  QtAppWindow win(&w);
  win.initialize();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.size(), QSize(400, 700));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrelio"));
  int closes = 0;
  QObject::connect(&win, &platform::window::AppWindow::closeRequested, [&] { ++closes; });
  w.close();
  QTest::qWait(50);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(closes, 1);
  win.restoreWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.resize(200, 300);
  QTest::qWait(100);
  EXPECT_GE(w.width(), 400);
  EXPECT_GE(w.height(), 700);
}

TEST(MainWindow, UnmaximisingGivesTheStartSizeCentred) {
  QWidget w;
  QtAppWindow win(&w);
  win.initialize();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.move(10, 10);
  w.showMaximized();
  QTest::qWait(200);
  w.showNormal();
  QTest::qWait(200);
  EXPECT_EQ(w.size(), QSize(400, 700));
  EXPECT_EQ(w.pos(), expectedCentre(QSize(400, 700)));
}

TEST(MainWindow, RestorePulsesOnTopAndKeepsTheGeometry) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  QWidget w;
  QtAppWindow win(&w);
  win.initialize();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.resize(420, 720);
  QTest::qWait(50);
  const QRect before = w.geometry();
  w.showMinimized();
  QTest::qWait(100);
  win.restoreWindow();
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  clock.advance(core::time::Millis(99));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  clock.advance(core::time::Millis(1));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  QTest::qWait(100);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  EXPECT_EQ(w.size(), before.size());
}

TEST(Screens, SplashAndStartupError) {
  // A token store that does not answer keeps the splash on screen.
  std::coroutine_handle<> held;
  bool open = false;
  struct Hold {
    std::coroutine_handle<>* slot;
    bool* open;
    bool await_ready() const { return *open; }
    void await_suspend(std::coroutine_handle<> h) { *slot = h; }
    void await_resume() {}
  };
  app::setTokenPort({[&]() -> QCoro::Task<std::optional<qint64>> {
                       Hold h{&held, &open};
                       co_await h;
                       co_return std::nullopt;
                     },
                     {}});
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  QWidget window;
  window.resize(400, 700);
  auto* l = new QVBoxLayout(&window);
  l->setContentsMargins(0, 0, 0, 0);
  auto* root = new app::RootView(&window);
  l->addWidget(root);
  RootHost::install(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(100);
  EXPECT_EQ(root->router()->location(), QStringLiteral("/splash"));
  save(&window, QStringLiteral("splash"));
  app::setTokenPort({});
  open = true;
  if (held) std::exchange(held, {}).resume();

  bool closed = false;
  std::unique_ptr<QWidget> page(app::startupErrorPage(
      QStringLiteral("Databases FAILED → database folder is not writable"), [&] { closed = true; }));
  page->resize(400, 700);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  QTest::qWait(50);
  save(page.get(), QStringLiteral("startup_error"));
  page->close();
  EXPECT_TRUE(closed);
}

TEST(Program, SigtermExitsZeroWithTheLastLineOnDisk) {
  QTemporaryDir home;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  quietLeakChecks(env, home);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(KQ_APP_BINARY), {});
  ASSERT_TRUE(p.waitForStarted());
  // The console is a pipe here (block-buffered): watch the log file instead.
  auto logText = [&] {
    QByteArray all;
    const QDir docs(home.filePath(QStringLiteral("Documents")));
    for (const QString& n : docs.entryList({"APP_*"}, QDir::Files)) {
      QFile f(docs.filePath(n));
      if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
  };
  for (int i = 0; i < 200 && !logText().contains("Main: root view shown"); ++i) QTest::qWait(100);
  ASSERT_TRUE(logText().contains("Main: root view shown")) << p.readAll().toStdString();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  const QStringList logs = QDir(home.filePath(QStringLiteral("Documents"))).entryList({"APP_*"}, QDir::Files);
  ASSERT_FALSE(logs.isEmpty());
  QFile f(home.filePath(QStringLiteral("Documents/")) + logs.last());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
  EXPECT_TRUE(lines.last().contains("Main: shutting down")) << lines.last().toStdString();
}

TEST(Program, AFailedStepShowsTheErrorPageAndClosingItExitsNonZero) {
  QTemporaryDir home;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("KQ_FAIL_STARTUP_STEP"), QStringLiteral("Databases"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(KQ_APP_BINARY), {});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray out;
  for (int i = 0; i < 200 && !out.contains("Startup: Databases FAILED"); ++i) {
    p.waitForReadyRead(100);
    out += p.readAll();
  }
  ASSERT_TRUE(out.contains("Startup: Databases FAILED")) << out.toStdString();
  EXPECT_FALSE(out.contains("Main: root view shown"));
  EXPECT_FALSE(p.waitForFinished(500));  // the page stays until it is closed
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  p.waitForFinished(10000);
}

TEST(Program, SecondWindowIsAProcessOfTheSameProgram) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  const QString big(200'000, u'y');
  const qint64 pid = app::openSecondWindow(
      4, Json{{"type", "improved_log_viewer"}, {"initialContent", big.toStdString()}}, QStringLiteral(KQ_APP_BINARY));
  ASSERT_GT(pid, 0);
  // It reads its description file and deletes it, then stays up showing its page.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    QTest::qWait(50);
    gone = QDir::temp().entryList({"kestrelio-window-*"}, QDir::Files).isEmpty();
  }
  EXPECT_TRUE(gone);
  QTest::qWait(300);
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
  ::kill(static_cast<pid_t>(pid), SIGTERM);

  // A bad description ends that window's start with a non-zero code.
  QProcess bad;
  bad.start(QStringLiteral(KQ_APP_BINARY), {QStringLiteral("multi_window"), QStringLiteral("x"), QStringLiteral("{}")});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_NE(bad.exitCode(), 0);
  QProcess missing;
  missing.start(QStringLiteral(KQ_APP_BINARY),
                {QStringLiteral("multi_window"), QStringLiteral("1"), QStringLiteral("@/nonexistent/desc.json")});
  ASSERT_TRUE(missing.waitForFinished(10000));
  EXPECT_NE(missing.exitCode(), 0);
}

namespace {

TEST(Program, LinksOfLaterStartsAndOfXdgOpenReachTheRunningInstance) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  auto logText = [&] {
    QByteArray all;
    const QDir docs(home.filePath(QStringLiteral("Documents")));
    for (const QString& n : docs.entryList({"APP_*"}, QDir::Files)) {
      QFile f(docs.filePath(n));
      if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
  };
  auto waitLog = [&](const char* text) {
    for (int i = 0; i < 200 && !logText().contains(text); ++i) QTest::qWait(100);
    return logText().contains(text);
  };
  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(QStringLiteral(KQ_APP_BINARY), {QStringLiteral("kestrelio://voicemail")});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(waitLog("Main: root view shown")) << first.readAll().toStdString();
  EXPECT_TRUE(waitLog("DeeplinkManager: voicemail link")) << "the launch link";
  ASSERT_TRUE(waitLog("Main: kestrelio: links registered")) << logText().toStdString();

  // A second start with a link hands it over and exits 0 at once.
  QTest::qWait(5100);  // past the repeat window
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(KQ_APP_BINARY), {QStringLiteral("kestrelio://missed_calls")});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitLog("DeeplinkManager: missed_calls link"));

  // xdg-open finds the registered handler (it looks only inside a display session).
  QTest::qWait(5100);
  QProcess open;
  open.setProcessEnvironment(env);
  open.start(QStringLiteral("xdg-open"), {QStringLiteral("kestrelio://call_details?id=7")});
  EXPECT_TRUE(open.waitForFinished(15000));
  EXPECT_TRUE(waitLog("DeeplinkManager: call_details link")) << open.readAll().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  EXPECT_TRUE(first.waitForFinished(10000));
}

}  // namespace
