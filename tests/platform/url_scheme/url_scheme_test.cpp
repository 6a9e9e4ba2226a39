#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include "platform/url_scheme/desktop_entry.h"
#include "platform/url_scheme/link_source.h"
#include "temp_home.h"
#include "../wait_until.h"

namespace {

using namespace std::chrono_literals;
using url_scheme::SingleInstanceLinkSource;

TEST(DesktopEntry, ExecLineEscapesTable) {
  // A plain path stays unquoted; one with a space or special character is put in double quotes.
  // Escaping happens twice, once for the quoted argument and once for the desktop file's string
  // value: a single backslash in the path becomes two, then four, and a double quote ends up
  // behind two backslashes. A percent sign is doubled so that it is not read as a field code like
  // %u.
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
  // A newline would end the Exec line early and start another key, so such a path gives an empty
  // result.
  EXPECT_TRUE(url_scheme::execLine(QStringLiteral("/tmp/new\nline")).isEmpty());
  // The newlines on both sides make this match a whole line, not part of a longer one.
  EXPECT_TRUE(url_scheme::desktopEntryText(QStringLiteral("/x")).contains(QStringLiteral("\nMimeType=x-scheme-handler/kestrelio;\n")));
}

TEST(DesktopEntry, OddPathsGiveAnEntryTheValidatorAccepts) {
  QTemporaryDir dir;
  // The third path puts the percent sign, quotes, dollar, backticks and backslash together, so
  // that their escapes are checked in combination.
  for (const char* path : {"/opt/k", "/home/a b/k", "/tmp/100%/\"q\"/$x`y`/back\\slash/k"}) {
    const QString file = dir.path() + QStringLiteral("/kestrelio.desktop");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(url_scheme::desktopEntryText(QString::fromUtf8(path)).toUtf8());
    // Closing flushes the buffered text; the validator is another process and reads only what has
    // reached the file.
    f.close();
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {file});
    // This is also false when the validator could not be started, so a missing tool fails the test
    // here.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << path << p.readAllStandardOutput().toStdString();
  }
}

TEST(LinkFromArguments, FirstLinkOfOurScheme) {
  // Arguments that are not links are passed over, and of two links the earlier one wins.
  EXPECT_EQ(url_scheme::linkFromArguments({"k", "--x", "kestrelio://dial?number=1", "kestrelio://sms"}),
            QStringLiteral("kestrelio://dial?number=1"));
  EXPECT_FALSE(url_scheme::linkFromArguments({"kestrelio://sms"}));  // the program's own name
  EXPECT_FALSE(url_scheme::linkFromArguments({"k", "https://x"}));
}

class Forwarding : public kqtest::TempHomeTest {
 protected:
  // The process id keeps test processes running side by side off each other's socket. The tests of
  // one process share the name, so each source must be gone before the next one listens.
  QString name = QDir::tempPath() + QStringLiteral("/kq-links-test-") + QString::number(QCoreApplication::applicationPid());
};

TEST_F(Forwarding, LinksAndShowReachTheRunningInstance) {
  SingleInstanceLinkSource running(QStringLiteral("kestrelio://voicemail"), name);
  ASSERT_TRUE(running.listen()) << running.error().toStdString();
  EXPECT_EQ(QFile(name).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                          QFileDevice::WriteGroup),
            QFileDevice::Permissions{})
      << "the socket is the user's only";
  // The launch link is handed out once: the first call gives the constructor's link, the second
  // nothing.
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
  // The event loop must turn while the probe runs, because the listener it talks to lives in this
  // thread. A blocking waitForFinished would leave the probe without its answer.
  ASSERT_TRUE(kqtest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10s));
  EXPECT_EQ(second.exitCode(), 0);
  // Comparing the whole list also shows that the link came only once.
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
  // The first input is a complete line but no link. The second begins like a link and runs to 5024
  // bytes without a newline, so the listener has to give up on its length instead of waiting for
  // the line to end.
  for (const QByteArray& data : {QByteArray("rm -rf /\n"), QByteArray("kestrelio://dial?number=") + QByteArray(5000, '1')}) {
    QLocalSocket s;
    s.connectToServer(name);
    ASSERT_TRUE(kqtest::waitUntil([&] { return s.state() == QLocalSocket::ConnectedState; }, 5s));
    s.write(data);
    s.flush();
    // The client never closes the connection itself, so this state can only come from the listener
    // hanging up.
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
  // The desktop entry passes the link as the wrapper's first argument, and the probe gets it as
  // its second, after the socket name.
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

  // The instance must be listening before xdg-open starts, or the probe would find nobody to hand
  // the link to.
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
  // Waits for the link and not for xdg-open to exit, since the link's arrival is what is tested.
  EXPECT_TRUE(kqtest::waitUntil([&] { return !links.isEmpty(); }, 15s)) << open.readAllStandardError().toStdString();
  EXPECT_EQ(links, QStringList{"kestrelio://voicemail"});
  open.waitForFinished(5000);
}

// The socket's folder: the session's runtime folder only when it is this user's own,
// not a link and closed to others; else a folder of the user's data made 0700.
// Never a name under /tmp that someone else could have made first.
TEST(InstanceSocket, LivesOnlyInAFolderOfTheUsersOwn) {
  enum class Runtime { privateFolder, openFolder, link, unset, otherOwner };
  struct Case {
    const char* name;
    Runtime runtime;
    bool runtimeUsed;
  };
  const Case cases[] = {{"private runtime folder", Runtime::privateFolder, true},
                        {"runtime folder others can read", Runtime::openFolder, false},
                        {"runtime folder that is a link", Runtime::link, false},
                        {"no runtime folder", Runtime::unset, false},
                        {"runtime folder of another user", Runtime::otherOwner, false}};
  for (const Case& c : cases) {
    if (c.runtime == Runtime::otherOwner && ::geteuid() != 0) continue;  // only root can give a folder away
    kqtest::TempHome home;
    const QString runtime = home.root() + QStringLiteral("/rt");
    // This folder is the target in the link case. It is private itself, so only the link can be
    // the reason for refusing it.
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("-real")));
    ::chmod(QFile::encodeName(runtime + QStringLiteral("-real")).constData(), 0700);
    switch (c.runtime) {
      case Runtime::privateFolder:
      case Runtime::otherOwner:
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        if (c.runtime == Runtime::otherOwner) {
          // The mode stays 0700, so the owner is the only thing wrong with this folder.
          ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        }
        break;
      case Runtime::openFolder:
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0755);
        break;
      case Runtime::link:
        ASSERT_TRUE(QFile::link(runtime + QStringLiteral("-real"), runtime));
        break;
      case Runtime::unset:
        break;
    }
    // Each case sets or clears the variable itself, so nothing carries over from the case before.
    if (c.runtime == Runtime::unset) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    const QString folder = url_scheme::instanceSocketFolder();
    const QString name = url_scheme::instanceSocketName();
    if (c.runtimeUsed) {
      EXPECT_EQ(folder, runtime) << c.name;
    } else {
      EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/run"))
          << c.name;
      EXPECT_TRUE(folder.startsWith(home.root())) << c.name;
    }
    // The fallback folder has to pass the same check as a runtime folder.
    EXPECT_TRUE(url_scheme::isPrivateFolder(folder)) << c.name;
    EXPECT_TRUE(name.startsWith(folder + QStringLiteral("/kestrelio-links-"))) << c.name;

    SingleInstanceLinkSource running(std::nullopt, name);
    EXPECT_TRUE(running.listen()) << c.name << ": " << running.error().toStdString();
  }
}

// Another local account plants a socket where a link would be handed over (run as
// root, a child takes uid 65534 and listens there). The second start must see that
// the socket is not its user's and hand nothing over, and so start itself.
TEST(InstanceSocket, ALinkIsNotHandedToASocketOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a socket as another user needs root";
  // QTemporaryDir makes a folder only its owner can enter; mode 01777, as on /tmp, lets the other
  // user create a socket in it.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
  const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/planted"));
  // The child writes to ready once it listens, and to heard whether any bytes reached it.
  int ready[2], heard[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(heard), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: listen, accept one connection, report how many bytes it sent.
    ::alarm(10);  // never outlives a test that went wrong
    // The group goes first: once the user id is no longer root, changing the group would be
    // refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int l = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    // The socket is opened to everyone, so file permissions cannot be what stops the link.
    if (::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::chmod(path.constData(), 0777) != 0 ||
        ::listen(l, 4) != 0)
      ::_exit(4);
    (void)!::write(ready[1], "r", 1);
    // Blocks until the parent connects. If it never does, the alarm ends the child and the
    // parent's read from heard finds end of file, which fails the test.
    const int c = ::accept(l, nullptr, nullptr);
    char buf[256];
    ssize_t total = 0;
    pollfd p{c, POLLIN, 0};
    // Waits up to 1.5 s for each piece of data. A caller that hangs up without sending also wakes
    // the poll; the read then gives 0 and total stays 0, reported as 'n'.
    while (::poll(&p, 1, 1500) > 0) {
      const ssize_t n = ::read(c, buf, sizeof(buf));
      if (n <= 0) break;
      total += n;
      (void)!::write(c, "ok\n", 3);  // the answer of a running instance
    }
    const char got = total > 0 ? 'y' : 'n';
    (void)!::write(heard[1], &got, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(heard[1]);
  char r = 0;
  // The parent has closed its own write ends, so a child that exits early gives end of file here
  // instead of a read that blocks forever.
  ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not start";
  const bool handedOver = SingleInstanceLinkSource::forwardToRunning(QStringLiteral("kestrelio://dial?number=15551234567"),
                                                                    QFile::decodeName(path), 2000);
  char got = 0;
  EXPECT_EQ(::read(heard[0], &got, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The return value alone is not enough, as bytes could be sent before the refusal; the child's
  // report covers that.
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(got, 'n') << "the link reached the other user's socket";
  ::close(ready[0]);
  ::close(heard[0]);
}

}  // namespace
