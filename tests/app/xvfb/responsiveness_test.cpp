// The real program on a real X server with a large account's files stored (100,000
// calls, 20,000 contacts, 500 voicemails): the window takes input while those files are
// still being opened. The test acts as the window manager would when it checks that a
// window is alive: 20 ms after the window's first frame, and then again and again while
// the files open, it sends a key press and then the _NET_WM_PING protocol message; the
// program answers the ping from its event loop, after the key press: several answers
// come while the files are still opening.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <xcb/xcb.h>

#include "benchmark_data.h"

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

// The environment of this process pointed at a home of the test's, for as long as it lives.
class ScopedHome {
 public:
  explicit ScopedHome(const QString& home) {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) saved_.push_back({name, qgetenv(name)});
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    appName_ = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("kestrelio"));
  }
  ~ScopedHome() {
    for (const auto& [name, value] : saved_) qputenv(name, value);
    QCoreApplication::setApplicationName(appName_);
  }

 private:
  std::vector<std::pair<const char*, QByteArray>> saved_;
  QString appName_;
};

class XWatch {
 public:
  XWatch() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Map notifications of the top-levels, and the answers to pings, which the toolkit
    // sends to the root for whoever watches the root's structure (or redirects).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    protocols_ = internAtom(c_, "WM_PROTOCOLS");
    ping_ = internAtom(c_, "_NET_WM_PING");
    xcb_flush(c_);
    ok_ = true;
  }
  ~XWatch() { xcb_disconnect(c_); }
  bool ok() const { return ok_; }

  std::optional<xcb_window_t> mappedTopLevel(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        std::optional<xcb_window_t> w;
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (!m->override_redirect) w = m->window;
        }
        std::free(e);
        if (w) return w;
      }
      QThread::usleep(500);
    }
    return std::nullopt;
  }

  // Whether the window shows anything but black at its centre: its first frame is drawn.
  bool painted(xcb_window_t w) {
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 200, 350, 1, 1, ~0u), nullptr);
    bool drawn = false;
    if (r) {
      const uint8_t* px = xcb_get_image_data(r);
      drawn = xcb_get_image_data_length(r) >= 3 && (px[0] | px[1] | px[2]) != 0;
    }
    std::free(r);
    return drawn;
  }

  void pressKey(xcb_window_t w) {
    xcb_key_press_event_t e{};
    e.response_type = XCB_KEY_PRESS;
    e.detail = 38;  // "a" on the usual layouts
    e.root = root_;
    e.event = w;
    e.child = XCB_WINDOW_NONE;
    e.event_x = 200;
    e.event_y = 350;
    e.same_screen = 1;
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&e));
  }

  void ping(xcb_window_t w, uint32_t token) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = protocols_;
    e.data.data32[0] = ping_;
    e.data.data32[1] = token;
    e.data.data32[2] = w;
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }

  bool pong(uint32_t token, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        bool answered = false;
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          answered = m->type == protocols_ && m->data.data32[0] == ping_ && m->data.data32[1] == token;
        }
        std::free(e);
        if (answered) return true;
      }
      QThread::usleep(200);
    }
    return false;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0;
  bool ok_ = false;
};

TEST(Responsiveness, TheWindowTakesInputWhileTheFilesOfALargeAccountOpen) {
  QTemporaryDir home;
  {
    ScopedHome scoped(home.path());
    kqtest::storeBenchmarkData(true);
  }
  // Free space behind the calls, as a file that shrank leaves: the opening rewrites the
  // file, the longest work of the opening, while the window is up.
  {
    QFile calls(home.filePath(QStringLiteral(".local/share/kestrelio/KestrelioDS86/kq_calls.realm")));
    ASSERT_TRUE(calls.exists());
    ASSERT_TRUE(calls.resize(calls.size() * 4));
  }
  XWatch x;
  ASSERT_TRUE(x.ok());

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  p.setProcessEnvironment(env);
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(QStringLiteral(KQ_APP_BINARY), {});
  ASSERT_TRUE(p.waitForStarted());

  const std::optional<xcb_window_t> window = x.mappedTopLevel(30000);
  ASSERT_TRUE(window) << "the program mapped no window";
  QElapsedTimer waited;
  waited.start();
  while (!x.painted(*window) && waited.elapsed() < 30000) QThread::usleep(500);
  ASSERT_TRUE(x.painted(*window)) << "the window was never drawn";

  // The first input 20 ms after the first frame, then one every 20 ms after each answer,
  // for as long as the files are still being opened: every one must be handled in time.
  QThread::msleep(20);
  QByteArray printed;
  QList<qint64> waits;
  bool open = false;
  for (uint32_t token = 1; token < 2000 && !open; ++token) {
    QElapsedTimer answered;
    answered.start();
    x.pressKey(*window);
    x.ping(*window, token);
    const bool ponged = x.pong(token, 30000);
    const qint64 ms = answered.elapsed();
    // What the program has printed by now tells whether the files were still opening.
    p.waitForReadyRead(0);
    printed += p.readAllStandardOutput();
    open = printed.contains("All databases created successfully");
    if (!ponged) {
      ADD_FAILURE() << "the window never answered; the program said:\n" << printed.toStdString();
      break;
    }
    if (!open) waits << ms;
    QThread::msleep(20);
  }
  p.kill();
  p.waitForFinished(5000);

  // Answered while the files were still opening: the opening does not hold the loop. How
  // long input waits (the longest stall of the start-up) is a figure of
  // bench/app/ui_stall_bench, not a pass mark here.
  ASSERT_FALSE(waits.isEmpty()) << "no input was answered before the files were open: the opening held the window";
  EXPECT_GE(waits.size(), 3) << "only " << waits.size() << " inputs answered while the files opened (the longest "
                             << *std::max_element(waits.begin(), waits.end()) << " ms)";
}

}  // namespace
