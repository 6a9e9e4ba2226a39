// A log viewer as the real program starts it: a second process of kestrelio given its
// description and the opener's channel; its window is found by title with xdotool,
// 800x600 and centred on the screen, and it ends when the opener's channel goes (as when
// the main program ends).
#include "app/second_window.h"
#include "app/window_channel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(LogViewerWindow, TitledFramedCentredAndEndsWithItsOpener) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  // The session's private runtime folder, where the channel's socket goes.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  const QString log = QDir(home.path()).filePath(QStringLiteral("SIP_2026_12_18_09"));
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(" 2026-12-18 09:00:00.000001,  → INVITE sip:600@127.0.0.1 SIP/2.0\n");
  f.close();

  auto* channel = new app::WindowChannelServer;
  ASSERT_TRUE(channel->listen()) << channel->error().toStdString();
  const QString title = QStringLiteral("SIP Log Viewer - SIP_2026_12_18_09");
  Json d{{"type", "improved_log_viewer"},
         {"initialContent", "x"},
         {"filePath", log.toStdString()},
         {"title", title.toStdString()},
         {"frame", Json{{"left", 100}, {"top", 100}, {"width", 800}, {"height", 600}}},
         {"centre", true},
         {"channel", channel->name().toStdString()}};
  const qint64 pid = app::openSecondWindow(7, d, QStringLiteral(KQ_APP_BINARY));
  ASSERT_GT(pid, 0);

  QString window;
  for (int i = 0; i < 200 && window.isEmpty(); ++i) {
    QTest::qWait(50);
    window = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^") + title + u'$'}).section(u'\n', 0, 0);
  }
  ASSERT_FALSE(window.isEmpty()) << "no window titled " << title.toStdString();
  QTest::qWait(300);
  const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
  EXPECT_TRUE(geometry.contains(QStringLiteral("WIDTH=800"))) << geometry.toStdString();
  EXPECT_TRUE(geometry.contains(QStringLiteral("HEIGHT=600"))) << geometry.toStdString();
  // Centred on the 1280x1024 screen (no window manager, so no frame around it).
  EXPECT_TRUE(geometry.contains(QStringLiteral("X=240"))) << geometry.toStdString();
  EXPECT_TRUE(geometry.contains(QStringLiteral("Y=212"))) << geometry.toStdString();

  // The opener goes: the viewer ends too.
  delete channel;
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    QTest::qWait(50);
    ended = ::kill(static_cast<pid_t>(pid), 0) != 0;
  }
  EXPECT_TRUE(ended);
  if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace
