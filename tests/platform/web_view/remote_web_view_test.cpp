// The web view whose engine runs in a child process, against a real page server: it
// loads, reports navigations (redirects included), blocks the chosen address, runs
// scripts, and its process with the engine's helpers ends with the view or tells the
// page when it ends early.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "page_server.h"
#include "platform/web_view/remote_web_view.h"
#include "platform/web_view/web_view_factory.h"
#include "process_tree.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

QString script(web_view::WebView& view, const QString& text) {
  QString out;
  bool done = false;
  view.runJavaScript(text, [&](const QString& r) {
    out = r;
    done = true;
  });
  waitFor([&] { return done; }, 20000);
  return out;
}

TEST(RemoteWebView, DrivesThePageInItsOwnProcessAndEndsItWithTheView) {
  kqtest::PageServer server;
  ASSERT_NE(server.port(), 0);
  ASSERT_FALSE(web_view::hostProgram().isEmpty());

  auto view = std::make_unique<web_view::RemoteWebView>(web_view::hostProgram());
  QStringList failures;
  QObject::connect(view.get(), &web_view::WebView::failed, [&](const QString& e) { failures << e; });
  view->setUserAgent(QStringLiteral("Kestrelio"));
  view->blockRequestsTo(server.url(QStringLiteral("/blocked")));
  QList<QUrl> urls;
  QObject::connect(view.get(), &web_view::WebView::urlChanged, [&](const QUrl& u) { urls << u; });
  ASSERT_TRUE(QCoro::waitFor(view->load(server.url(QStringLiteral("/start")))));
  ASSERT_TRUE(waitFor([&] { return urls.size() >= 2; })) << urls.size();
  EXPECT_EQ(urls[0].path(), QStringLiteral("/start"));
  EXPECT_EQ(urls[1].path(), QStringLiteral("/blocked"));
  EXPECT_EQ(QUrlQuery(urls[1]).queryItemValue(QStringLiteral("code")), QStringLiteral("abc"));
  EXPECT_EQ(server.agent, QByteArray("Kestrelio"));

  QCoro::waitFor(view->load(server.url(QStringLiteral("/form"))));
  ASSERT_TRUE(waitFor([&] {
    return script(*view, QStringLiteral("document.querySelector('input[name=login]') ? 'form' : ''")) == QLatin1String("form");
  }));
  EXPECT_EQ(server.blockedHits, 0);
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u';').toStdString();

  const qint64 pid = view->processId();
  ASSERT_GT(pid, 0);
  std::vector<qint64> engine = kqtest::processTree(pid);
  // The sandbox is off here (QTWEBENGINE_DISABLE_SANDBOX=1): the renderer runs inside the
  // view's process, with no zygotes or other helpers beside it.
  EXPECT_EQ(engine.size(), 1u) << "the engine runs in the view's process alone";
  view.reset();
  const bool ended = waitFor([&] { return std::none_of(engine.begin(), engine.end(), kqtest::running); }, 10000);
  EXPECT_TRUE(ended) << std::count_if(engine.begin(), engine.end(), kqtest::running) << " of " << engine.size() << " left";
}

QByteArray procText(qint64 pid, const char* file) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "user:[4026531837]": the user namespace the process is in.
std::string userNamespace(qint64 pid) {
  char target[64] = {};
  const ssize_t n = ::readlink(QStringLiteral("/proc/%1/ns/user").arg(pid).toLatin1().constData(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// A normal user's page keeps the engine's sandbox, the boundary around a page from the
// network: its renderer runs in a process of its own under a system-call filter, and no
// helper of the engine runs outside the sandbox's user namespace. The engine refuses its
// sandbox to root, so a root test runs the view's program as the unprivileged "nobody".
TEST(RemoteWebView, ANormalUsersPageRunsInsideTheEnginesSandbox) {
  kqtest::PageServer server;
  ASSERT_NE(server.port(), 0);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString asUser;
  if (::getuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no unprivileged user to run the engine as";
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    asUser = QStringLiteral("setpriv --reuid=%1 --regid=%2 --clear-groups ").arg(nobody->pw_uid).arg(nobody->pw_gid);
    // A build under a folder only root may enter (root's home) cannot be run by anyone
    // else; that says nothing about the sandbox.
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                            QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                                            QStringLiteral("test"), QStringLiteral("-x"), web_view::hostProgram()});
    ASSERT_TRUE(probe.waitForFinished(10000));
    if (probe.exitCode() != 0) GTEST_SKIP() << "the build folder is closed to unprivileged users";
  }
  const QString wrapper = dir.filePath(QStringLiteral("sandboxed_host"));
  {
    QFile f(wrapper);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nexec %1env -u QTWEBENGINE_DISABLE_SANDBOX HOME='%2' XDG_RUNTIME_DIR='%2' '%3'\n")
                .arg(asUser, dir.path(), web_view::hostProgram())
                .toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  auto view = std::make_unique<web_view::RemoteWebView>(wrapper);
  QCoro::waitFor(view->load(server.url(QStringLiteral("/form"))));
  const bool loaded = waitFor([&] {
    return script(*view, QStringLiteral("document.querySelector('input[name=login]') ? 'form' : ''")) == QLatin1String("form");
  });
  ASSERT_TRUE(loaded) << "the page did not load with the sandbox on";

  const qint64 host = view->processId();
  const std::vector<qint64> engine = kqtest::processTree(host);
  EXPECT_GT(engine.size(), 1u) << "the renderer runs inside the view's own process";
  const std::string hostUsers = userNamespace(host);
  ASSERT_FALSE(hostUsers.empty());
  int filtered = 0;
  for (qint64 pid : engine) {
    if (pid == host) continue;
    EXPECT_NE(userNamespace(pid), hostUsers)
        << "outside the sandbox: " << procText(pid, "cmdline").replace('\0', ' ').left(200).toStdString();
    if (procText(pid, "status").contains("\nSeccomp:\t2\n")) ++filtered;
  }
  EXPECT_GE(filtered, 1) << "no process of the engine runs under the sandbox's system-call filter";
  view.reset();
  EXPECT_TRUE(waitFor([&] { return std::none_of(engine.begin(), engine.end(), kqtest::running); }, 10000));
}

TEST(RemoteWebView, AProcessThatCannotStartOrEndsEarlyFailsTheView) {
  {
    web_view::RemoteWebView view(QStringLiteral("/nonexistent/kq_web_view_host"));
    QStringList failures;
    QObject::connect(&view, &web_view::WebView::failed, [&](const QString& e) { failures << e; });
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_TRUE(failures.first().contains(QStringLiteral("could not start"))) << failures.first().toStdString();
    bool answered = false;
    view.runJavaScript(QStringLiteral("1"), [&](const QString& r) { answered = r.isEmpty(); });
    EXPECT_TRUE(answered) << "a script after the end answers at once, empty";
  }
  web_view::RemoteWebView view(web_view::hostProgram());
  QStringList failures;
  QObject::connect(&view, &web_view::WebView::failed, [&](const QString& e) { failures << e; });
  ASSERT_TRUE(waitFor([&] { return view.processId() > 0; }, 10000));
  QString result = QStringLiteral("none");
  view.runJavaScript(QStringLiteral("new Promise(() => {})"), [&](const QString& r) { result = r; });
  ::kill(pid_t(view.processId()), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }, 10000));
  EXPECT_TRUE(failures.first().contains(QStringLiteral("ended"))) << failures.first().toStdString();
  EXPECT_TRUE(result.isEmpty()) << "the waiting script is answered, empty";
}

// What the child prints itself (the engine's GL probing and start parameters on a desktop
// without GL) goes, a line at a time, to the program's log through the diagnostics sink,
// not to the terminal the program was started from.
TEST(RemoteWebView, TheChildsOwnMessagesGoToTheDiagnosticsSink) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString child = dir.filePath(QStringLiteral("talking_host"));
  {
    QFile f(child);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf 'qt.webenginecontext:\\nGL Type: disabled\\n' >&2\nprintf 'No suitable graphics' >&2\n"
            "sleep 0.2\nprintf ' backend found\\n' >&2\nexec sleep 30\n");
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QStringList lines;
  web_view::setDiagnosticsSink([&](const QString& l) { lines << l; });
  {
    web_view::RemoteWebView view(child);
    EXPECT_TRUE(waitFor([&] { return lines.size() == 3; }, 10000)) << lines.join(u'|').toStdString();
  }
  web_view::setDiagnosticsSink({});
  EXPECT_EQ(lines, (QStringList{QStringLiteral("WebView: qt.webenginecontext:"), QStringLiteral("WebView: GL Type: disabled"),
                                QStringLiteral("WebView: No suitable graphics backend found")}));
}

}  // namespace
