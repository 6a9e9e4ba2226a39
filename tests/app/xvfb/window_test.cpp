// The main window on a real X server: close hides, the minimum size holds, un-maximising
// resets the size and centres it, SIGTERM ends the program with its log on disk, closing
// the start-up error page ends the program with a failure code; and screenshots of the
// splash and of the start-up error page.
#include "app/entry.h"
#include "app/root_view.h"
#include "app/second_window.h"
#include "app/call_sounds_platform.h"
#include "components/root_host.h"
#include "core/time/virtual_clock.h"
#include "platform/window/qt_app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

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

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 64), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    values.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return values;
}

// Asks the shown top-level window of process `pid` to close, the way a window manager does
// when the user clicks the close button: a WM_DELETE_WINDOW message, sent only to a window
// that says it takes one. No window manager runs under Xvfb, so top-levels are the root's
// children. Returns false when no such window turned up within the time given.
bool askWindowOfProcessToClose(qint64 pid, int waitMs = 10000) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
  xcb_window_t target = XCB_WINDOW_NONE;
  QElapsedTimer waited;
  waited.start();
  while (target == XCB_WINDOW_NONE && waited.elapsed() < waitMs) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    const xcb_window_t* kids = tree ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && target == XCB_WINDOW_NONE; ++i) {
      const std::vector<uint32_t> owner = cardinals(c, kids[i], netWmPid, XCB_ATOM_CARDINAL);
      if (owner.empty() || owner.front() != static_cast<uint32_t>(pid)) continue;
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
      const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      const std::vector<uint32_t> takes = cardinals(c, kids[i], protocols, XCB_ATOM_ATOM);
      if (shown && std::find(takes.begin(), takes.end(), deleteWindow) != takes.end()) target = kids[i];
    }
    std::free(tree);
    if (target == XCB_WINDOW_NONE) QTest::qWait(50);
  }
  if (target != XCB_WINDOW_NONE) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = target;
    e.type = protocols;
    e.data.data32[0] = deleteWindow;
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A flush only hands the request to the socket. The X server drops a client whose
    // socket has hung up without reading what is still queued in it, and a busy Xvfb
    // reads late: disconnecting now loses the message now and then. A reply comes only
    // after every earlier request of this connection has been carried out.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  xcb_disconnect(c);
  return target != XCB_WINDOW_NONE;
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

// Where the X server has the window's client area, whatever Qt believes.
QPoint placedAt(QWidget& w) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(w.windowHandle()->winId()), root, 0, 0), nullptr);
  const QPoint at = r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
  std::free(r);
  xcb_disconnect(c);
  return at;
}

// A window manager on this display for the span of one test: openbox, which frames and
// places windows as a desktop's does. Empty when it is not installed.
class WindowManager {
 public:
  bool start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) return false;
    process_.start(program, {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(5000)) return false;
    // It has started once a window mapped now is framed: the frame is the window's new
    // parent. Naming itself on the root comes earlier, before it manages new windows.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const bool up = QTest::qWaitFor(
        [&] {
          xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
          const bool framed = tree && tree->parent != screen->root;
          std::free(tree);
          return framed;
        },
        10000);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    return up;
  }
  ~WindowManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
  }

 private:
  QProcess process_;
};

// The two ways the program brings its window forward: a resume restores it with a short
// spell on top, and an incoming call pulses the same flag around its ring. Each switch of
// the flag re-creates the native window; the window manager must get it back where the
// user left it, not a title bar higher each time.
TEST(UnderAWindowManager, BringingTheWindowForwardLeavesItWhereTheUserHadIt) {
  WindowManager wm;
  if (!wm.start()) GTEST_SKIP() << "no window manager (openbox) on this machine";
  struct Way {
    const char* name;
    std::function<void(QtAppWindow&, app::WidgetWindowControl&, core::time::VirtualClock&)> bring;
  };
  const std::vector<Way> ways = {
      {"restore on resume",
       [](QtAppWindow& win, app::WidgetWindowControl&, core::time::VirtualClock& clock) {
         win.restoreWindow();
         // The spell on top ends 100 ms later, often before the window manager has
         // framed the re-created window.
         QTest::qWait(20);
         clock.advance(core::time::Millis(100));
       }},
      {"incoming call",
       [](QtAppWindow&, app::WidgetWindowControl& control, core::time::VirtualClock& clock) {
         // As the ringing does it.
         if (!control.isMinimized()) control.setAlwaysOnTop(true);
         control.show();
         control.focus();
         control.restore();
         control.setAlwaysOnTop(false);
         QTest::qWait(20);
         clock.advance(core::time::Millis(100));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    QWidget w;
    QtAppWindow win(&w);
    app::WidgetWindowControl control(&w);
    // As the program wires it: a resumed window is brought to the front.
    QObject::connect(&win, &platform::window::AppWindow::resumed, &win, [&win] { win.restoreWindow(); });
    win.initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry().top() < w.geometry().top(); }, 5000))
        << "the window manager gave the window no title bar";
    clock.advance(core::time::Millis(100));
    QTest::qWait(300);
    w.move(150, 200);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.frameGeometry().topLeft() == QPoint(150, 200) && placedAt(w) == w.geometry().topLeft(); }, 5000))
        << "frame at " << w.frameGeometry().x() << "," << w.frameGeometry().y();
    const QRect client = w.geometry();
    for (int i = 1; i <= 4; ++i) {
      if (i % 2 == 0) {
        w.showMinimized();
        QTest::qWait(200);
      }
      way.bring(win, control, clock);
      // The window manager answers the re-created window's placement a moment later.
      QTest::qWait(500);
      const QPoint at = placedAt(w);
      EXPECT_EQ(at, client.topLeft()) << "after " << i << ": on the screen at " << at.x() << "," << at.y();
      EXPECT_EQ(w.size(), client.size()) << "after " << i;
      EXPECT_TRUE(w.isVisible());
      EXPECT_FALSE(w.isMinimized());
      EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
  }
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
  // Only the pages' own disposal lines (the window is deleted after the loop) follow it.
  qsizetype at = lines.size() - 1;
  while (at >= 0 && !lines[at].contains("Main: shutting down")) --at;
  ASSERT_GE(at, 0) << lines.last().toStdString();
  for (qsizetype i = at + 1; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].contains("DISPOSED") || lines[i].contains("server stopped")) << lines[i].toStdString();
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
  ASSERT_TRUE(askWindowOfProcessToClose(p.processId())) << "no closable window of the program";
  // One close is enough: the page is the program's only window and ends it.
  const bool ended = p.waitForFinished(10000);
  out += p.readAll();
  if (!ended) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    p.waitForFinished(10000);
  }
  ASSERT_TRUE(ended) << "closing the error page did not end the program:\n" << out.toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(p.exitCode(), 0);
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
