// The developer tools of ./run.sh's demo account end to end, on a real X server: after a
// call to the echo extension the user opens Developer Options, switches request logging
// on, opens the SIP and the App log viewers (second processes of the program, found by
// their titles) and saves the last seven days of logs, which land in Downloads as a zip
// that unzip reads back whole, the call's INVITE in its SIP log.

#include "components/app_message.h"
#include "app/root_view.h"
#include "app/second_window.h"
#include "bloc/call/call_bloc.h"
#include "features/logging/presentation/pages/logging_settings_page.h"
#include "models/participant.h"
#include "platform/window/qt_app_window.h"
#include "sip/rtc_session.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <csignal>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using DeveloperOptionsEndToEnd = kqtest::StackClientTest;

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(20000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The X window whose title starts with `prefix` (its whole title and id), within 20 s.
std::pair<QString, QString> windowTitled(const QString& prefix) {
  std::pair<QString, QString> found;
  waitUntil([&] {
    const QString id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                       QStringLiteral("^") + QRegularExpression::escape(prefix)})
                           .section(u'\n', 0, 0)
                           .trimmed();
    if (id.isEmpty()) return false;
    found = {id, run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed()};
    return true;
  }, 20000);
  return found;
}

// A screenshot of another program's window, from the X server.
void screenshotOf(QWidget* onScreen, const QString& window, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  const QPixmap shot = onScreen->screen()->grabWindow(WId(window.toULongLong()));
  EXPECT_TRUE(shot.save(dir + u'/' + name + QStringLiteral(".png")));
}

void closeViewer(const QString& window) {
  const qint64 pid = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}).trimmed().toLongLong();
  if (pid > 0) ::kill(pid_t(pid), SIGTERM);
}

TEST_F(DeveloperOptionsEndToEnd, AfterACallBothViewersOpenAndAWeekOfLogsIsSavedAsAZipUnzipReads) {
  // The viewers are second processes of the program itself, not of this test.
  app::ScopedSecondWindowProgram viewers(QStringLiteral(KQ_APP_BINARY));
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  QString sipWindow, appWindowId;
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    window.show();
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    // A call to the echo extension, so the SIP log holds its INVITE.
    session->callBloc().add(bloc::OnMakeCallEvent(models::Participant::makeCallParticipant(Json{{"number", "600"}})));
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    QTest::qWait(500);
    session->callBloc().add(bloc::OnHangupCallEvent(call));
    ASSERT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 10000)) << said();

    // Developer Options, by its route.
    root->router()->push(QStringLiteral("/settings/developer-options"));
    logging::LoggingSettingsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = window.findChild<logging::LoggingSettingsPage*>();
      return page && page->isVisible();
    }, 10000)) << root->router()->location().toStdString();
    QTest::qWait(600);  // the page slides in
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("loggingLevel"))) << "request logging starts off";
    QWidget* loggingSwitch = page->findChild<QWidget*>(QStringLiteral("loggingSwitch"));
    ASSERT_TRUE(loggingSwitch);
    QTest::mouseClick(loggingSwitch, Qt::LeftButton, {}, loggingSwitch->rect().center());
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("loggingLevel")) != nullptr; }, 5000))
        << "the levels show once request logging is on";
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("callManager_on"))) << "registered: the call manager is up";
    QTest::qWait(400);  // the switch slides and the page paints its new rows
    screenshot(&window, QStringLiteral("developer-options"));

    // The two viewers, each in a window of its own named after its newest log.
    QWidget* viewSip = page->findChild<QWidget*>(QStringLiteral("viewSipLogs"));
    ASSERT_TRUE(viewSip);
    QTest::mouseClick(viewSip, Qt::LeftButton, {}, viewSip->rect().center());
    const auto [sipId, sipTitle] = windowTitled(QStringLiteral("SIP Log Viewer - SIP_"));
    sipWindow = sipId;
    ASSERT_FALSE(sipId.isEmpty()) << "no SIP log viewer window\n" << said();
    EXPECT_TRUE(QFileInfo::exists(home.documents() + u'/' + sipTitle.mid(QStringLiteral("SIP Log Viewer - ").size())))
        << sipTitle.toStdString() << " names no log in Documents";
    QTest::qWait(1500);  // the viewer reads its file and paints
    screenshotOf(&window, sipId, QStringLiteral("sip-log-viewer"));

    QWidget* viewApp = page->findChild<QWidget*>(QStringLiteral("viewAppLogs"));
    ASSERT_TRUE(viewApp);
    QTest::mouseClick(viewApp, Qt::LeftButton, {}, viewApp->rect().center());
    const auto [appId, appTitle] = windowTitled(QStringLiteral("App Log Viewer - APP_"));
    appWindowId = appId;
    ASSERT_FALSE(appId.isEmpty()) << "no App log viewer window\n" << said();

    // The week of logs into Downloads, on a session that has no Downloads folder yet: the
    // export makes it.
    ASSERT_TRUE(QDir(home.downloads()).removeRecursively());
    ASSERT_FALSE(QFileInfo::exists(home.downloads()));
    QString finished;
    QObject::connect(page, &logging::LoggingSettingsPage::exportFinished, &window,
                     [&](const QString& message) { finished = message; });
    QWidget* download = page->findChild<QWidget*>(QStringLiteral("downloadSevenDays"));
    ASSERT_TRUE(download);
    QTest::mouseClick(download, Qt::LeftButton, {}, download->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 20000)) << said();
    EXPECT_EQ(finished, QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder."))
        << finished.toStdString();
    // The user sees it: a toast at the bottom of the window says so.
    EXPECT_TRUE(waitUntil([&] {
      for (const Toast* t : window.findChildren<Toast*>())
        if (t->isVisible() && t->message() == finished && window.rect().contains(t->geometry())) return true;
      return false;
    }, 5000)) << "no visible confirmation";
    screenshot(&window, QStringLiteral("developer-options-exported"));
  }
  closeViewer(sipWindow);
  closeViewer(appWindowId);

  const QString zip = home.downloads() + QStringLiteral("/logs_7_days.zip");
  ASSERT_TRUE(QFileInfo::exists(zip)) << QDir(home.downloads()).entryList().join(u' ').toStdString();
  int tested = -1;
  const QString test = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}, &tested);
  EXPECT_EQ(tested, 0) << test.toStdString();
  EXPECT_TRUE(test.contains(QStringLiteral("No errors detected"))) << test.toStdString();
  const QString listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
  EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("(^|/)SIP_\\d{4}_\\d{2}_\\d{2}_\\d{2}"),
                                                  QRegularExpression::MultilineOption)))
      << listing.toStdString();
  EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("(^|/)APP_\\d{4}_\\d{2}_\\d{2}_\\d{2}"),
                                                  QRegularExpression::MultilineOption)))
      << listing.toStdString();
  const QString sipLogs = run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("*SIP_*")});
  EXPECT_TRUE(sipLogs.contains(QRegularExpression(QStringLiteral("→ INVITE sips?:600@")))) << sipLogs.right(2000).toStdString();
}

}  // namespace
