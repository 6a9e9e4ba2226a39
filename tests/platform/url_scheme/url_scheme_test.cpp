#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/url_scheme/desktop_entry.h"
#include "platform/url_scheme/link_source.h"
#include "temp_home.h"
#include "../wait_until.h"

namespace {

using namespace std::chrono_literals;
using url_scheme::SingleInstanceLinkSource;

TEST(DesktopEntry, ExecLineEscapesTable) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/kestrelio/kestrelio", R"(/opt/kestrelio/kestrelio %u)"},
      {"/home/a b/kestrelio", R"("/home/a b/kestrelio" %u)"},
      {"/tmp/100%/k", R"("/tmp/100%%/k" %u)"},
      {"/tmp/\"q\"/k", R"("/tmp/\\"q\\"/k" %u)"},
      {"/tmp/$x`y`/k", R"("/tmp/\\$x\\`y\\`/k" %u)"},
      {"/tmp/back\\slash/k", R"("/tmp/back\\\\slash/k" %u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_scheme::execLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
  EXPECT_TRUE(url_scheme::execLine(QStringLiteral("/tmp/new\nline")).isEmpty());
  EXPECT_TRUE(url_scheme::desktopEntryText(QStringLiteral("/x")).contains(QStringLiteral("\nMimeType=x-scheme-handler/kestrelio;\n")));
}

TEST(DesktopEntry, OddPathsGiveAnEntryTheValidatorAccepts) {
  QTemporaryDir dir;
  for (const char* path : {"/opt/k", "/home/a b/k", "/tmp/100%/\"q\"/$x`y`/back\\slash/k"}) {
    const QString file = dir.path() + QStringLiteral("/kestrelio.desktop");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(url_scheme::desktopEntryText(QString::fromUtf8(path)).toUtf8());
    f.close();
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {file});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << path << p.readAllStandardOutput().toStdString();
  }
}

TEST(LinkFromArguments, FirstLinkOfOurScheme) {
  EXPECT_EQ(url_scheme::linkFromArguments({"k", "--x", "kestrelio://dial?number=1", "kestrelio://sms"}),
            QStringLiteral("kestrelio://dial?number=1"));
  EXPECT_FALSE(url_scheme::linkFromArguments({"kestrelio://sms"}));  // the program's own name
  EXPECT_FALSE(url_scheme::linkFromArguments({"k", "https://x"}));
}

class Forwarding : public kqtest::TempHomeTest {
 protected:
  QString name = QDir::tempPath() + QStringLiteral("/kq-links-test-") + QString::number(QCoreApplication::applicationPid());
};

TEST_F(Forwarding, LinksAndShowReachTheRunningInstance) {
  SingleInstanceLinkSource running(QStringLiteral("kestrelio://voicemail"), name);
  ASSERT_TRUE(running.listen()) << running.error().toStdString();
  EXPECT_EQ(QFile(name).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                          QFileDevice::WriteGroup),
            QFileDevice::Permissions{})
      << "the socket is the user's only";
  EXPECT_EQ(running.takeLaunchLink(), QStringLiteral("kestrelio://voicemail"));
  EXPECT_FALSE(running.takeLaunchLink());
  QStringList links;
  int shows = 0;
  QObject::connect(&running, &SingleInstanceLinkSource::linkReceived, [&](const QString& l) { links << l; });
  QObject::connect(&running, &SingleInstanceLinkSource::showRequested, [&] { ++shows; });

  // The second start runs on a thread of its own in real life; here the forwarder
  // blocks, so it runs in a child process.
  QProcess second;
  second.setProgram(QStringLiteral(KQ_FORWARD_PROBE));
  second.setArguments({name, QStringLiteral("kestrelio://dial?number=5")});
  second.start();
  ASSERT_TRUE(kqtest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10s));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(links, QStringList{"kestrelio://dial?number=5"});
  second.setArguments({name, QStringLiteral("show")});
  second.start();
  ASSERT_TRUE(kqtest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10s));
  EXPECT_EQ(shows, 1);
}

TEST_F(Forwarding, OversizeOrNonLinkDataIsDisconnected) {
  SingleInstanceLinkSource running(std::nullopt, name);
  ASSERT_TRUE(running.listen());
  int received = 0;
  QObject::connect(&running, &SingleInstanceLinkSource::linkReceived, [&] { ++received; });
  for (const QByteArray& data : {QByteArray("rm -rf /\n"), QByteArray("kestrelio://dial?number=") + QByteArray(5000, '1')}) {
    QLocalSocket s;
    s.connectToServer(name);
    ASSERT_TRUE(kqtest::waitUntil([&] { return s.state() == QLocalSocket::ConnectedState; }, 5s));
    s.write(data);
    s.flush();
    EXPECT_TRUE(kqtest::waitUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }, 5s)) << data.left(20).toStdString();
  }
  EXPECT_EQ(received, 0);
}

TEST_F(Forwarding, XdgOpenReachesTheRunningInstance) {
  // The registered handler is the forwarding probe (as a second start of the
  // program would be); xdg-open finds it through the user's mime defaults.
  const QString bin = home.root() + QStringLiteral("/bin/forward-probe");
  ASSERT_TRUE(QDir().mkpath(home.root() + QStringLiteral("/bin")));
  // A wrapper that passes the socket name, since a desktop entry carries no environment.
  QFile w(bin);
  ASSERT_TRUE(w.open(QIODevice::WriteOnly));
  w.write("#!/bin/sh\nexec '" KQ_FORWARD_PROBE "' '" + name.toUtf8() + "' \"$1\"\n");
  w.close();
  w.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto result = url_scheme::registerUrlScheme(bin);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/applications/kestrelio.desktop")));

  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/kestrelio")});
  ASSERT_TRUE(query.waitForFinished(10000));
  EXPECT_EQ(query.readAllStandardOutput().trimmed(), QByteArray("kestrelio.desktop"));

  SingleInstanceLinkSource running(std::nullopt, name);
  ASSERT_TRUE(running.listen());
  QStringList links;
  QObject::connect(&running, &SingleInstanceLinkSource::linkReceived, [&](const QString& l) { links << l; });
  QProcess open;
  // xdg-open asks the mime defaults only inside a graphical session; the name of a
  // display is all it checks for.
  auto env = QProcessEnvironment::systemEnvironment();
  if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
  open.setProcessEnvironment(env);
  open.start(QStringLiteral("xdg-open"), {QStringLiteral("kestrelio://voicemail")});
  EXPECT_TRUE(kqtest::waitUntil([&] { return !links.isEmpty(); }, 15s)) << open.readAllStandardError().toStdString();
  EXPECT_EQ(links, QStringList{"kestrelio://voicemail"});
  open.waitForFinished(5000);
}

}  // namespace
