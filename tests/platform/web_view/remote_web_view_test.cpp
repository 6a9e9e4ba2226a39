// The web view whose engine runs in a child process, against a real page server: it
// loads, reports navigations (redirects included), blocks the chosen address, runs
// scripts, and its process with the engine's helpers ends with the view or tells the
// page when it ends early.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>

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
