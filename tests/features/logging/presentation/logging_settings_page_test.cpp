// The Developer Options page built from the logging settings: what shows with logging
// off and on, the events its controls send, the indicators, and the export's message.
// Screenshots of both states go to build/screenshots/logging/.
#include "features/logging/presentation/pages/logging_settings_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "components/app_fonts.h"
#include "components/app_switch.h"
#include "memory_preferences.h"
#include "services/client/request_logging.h"

namespace logging {
namespace {

// Runs the real settings page on a LoggingBloc whose ports are backed by an in-memory preference
// store. A test sets the connection flags or the stored preference first, then builds the bloc and
// the page and clicks widgets found by object name. Results are read back from the visible label
// texts, the names of the indicator and radio widgets, the bloc's state and the stored JSON. Bloc
// and page belong to the test, while the ports and sources they use point into the fixture.
QStringList texts(QWidget* w) {
  QStringList out;
  // isVisibleTo asks whether the label would show when w does, so a label that exists but is
  // hidden is left out and the "not shown" checks mean something.
  for (QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty() && l->isVisibleTo(w)) out << l->text();
  return out;
}

void save(QWidget* w, const QString& name) {
  // The environment variable replaces the whole folder; without it the path is taken relative to
  // the test binary, not to the working directory.
  const QString dir = qEnvironmentVariable(
      "KQ_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/logging"));
  // Saving a pixmap does not create folders, so the path has to exist first.
  QDir().mkpath(dir);
  w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

class LoggingSettingsPageTest : public ::testing::Test {
 protected:
  // RequestLogging::enabled() is static, so every test starts from off and level none instead of
  // what an earlier test switched on.
  LoggingSettingsPageTest() : scope_(false, services::LoggingLevel::none) {
    AppFonts::load();
    ports.readPreference = [this](const QString& k) { return prefs.getString(k); };
    ports.writePreference = [this](const QString& k, const QString& v) { return prefs.setString(k, v); };
    ports.openWindow = [this](const Json& d) {
      opened << QString::fromStdString(d["type"].get<std::string>());
      return true;
    };
    ports.installMethodHandler = [](WindowMethodHandler) {};
    // The flags are read when the page asks, so a test sets them before it builds the page.
    sources.connectionFlags = [this] { return flags; };
    sources.downloadSevenDays = []() -> QCoro::Task<SevenDayExport> {
      co_return SevenDayExport{true, QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder."), {}};
    };
    sources.showMessage = [this](const QString& m) { messages << m; };
    sources.back = [] {};
  }
  // The page gets a plain pointer to a bloc on the test's stack. Tests declare the bloc first, so
  // the page is destroyed before it.
  std::unique_ptr<LoggingSettingsPage> page(LoggingBloc* bloc) {
    auto p = std::make_unique<LoggingSettingsPage>(bloc, sources);
    p->resize(400, 700);
    p->show();
    QApplication::processEvents();
    return p;
  }
  services::ScopedRequestLogging scope_;
  kqtest::MemoryPreferences prefs;
  LoggingPorts ports;
  LoggingPageSources sources;
  ConnectionFlags flags;
  QStringList opened;
  QStringList messages;
};

TEST_F(LoggingSettingsPageTest, OffShowsOnlyTheSwitchTheIndicatorsAndTheExport) {
  LoggingBloc bloc(ports);
  auto p = page(&bloc);
  const QStringList shown = texts(p.get());
  for (const char* t : {"Developer Options", "Enable Logging", "Connection Status", "Call Manager", "Subscription Manager",
                        "Browser Extension", "Download 7 Days of Logs"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  // The last text stands for the level rows: with logging off they must be hidden too, not just
  // their heading.
  for (const char* t : {"Logging Level", "View SIP Logs", "View App Logs", "Error (Errors Only)"})
    EXPECT_FALSE(shown.contains(QString::fromUtf8(t))) << t;
  // Nothing connected: all three red.
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("callManager_off")), nullptr);
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("subscriptionManager_off")), nullptr);
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("browserExtension_off")), nullptr);
  save(p.get(), QStringLiteral("developer_options_off"));
}

TEST_F(LoggingSettingsPageTest, SwitchingOnShowsTheLevelsWithErrorMarkedAndTheViewers) {
  // Two flags on and one off, so a page that drew all indicators from one value would fail the
  // checks below.
  flags = {true, true, false};
  LoggingBloc bloc(ports);
  auto p = page(&bloc);
  auto* sw = p->findChild<AppSwitch*>(QStringLiteral("loggingSwitch"));
  ASSERT_NE(sw, nullptr);
  QTest::mouseClick(sw, Qt::LeftButton);
  QApplication::processEvents();
  // Nothing was stored before the click, so ERROR is the level that switching on picks by itself.
  EXPECT_EQ(bloc.state(), (LoggingState{true, LoggingLevelEnum::ERROR}));
  EXPECT_TRUE(services::RequestLogging::enabled());
  const QStringList shown = texts(p.get());
  for (const char* t : {"Logging Level", "Info (All Requests)", "Warning (Mutations Only)", "Error (Errors Only)",
                        "View SIP Logs", "View App Logs"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  // The radio is looked up inside its own row, because all rows use the same radio names and a
  // search of the whole page could find another row's.
  auto* error = p->findChild<QWidget*>(QStringLiteral("level_ERROR"));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->findChild<QWidget*>(QStringLiteral("radioOn")), nullptr);
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("callManager_on")), nullptr);
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("browserExtension_off")), nullptr);
  save(p.get(), QStringLiteral("developer_options_on"));

  QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("level_INFO")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(bloc.state().loggingLevel, LoggingLevelEnum::INFO);
  // The stored text is compared character by character, so key order and the absence of spaces
  // count as well as the values.
  EXPECT_EQ(prefs.getString(QStringLiteral("logging_settings")),
            std::optional<QString>(QStringLiteral(R"({"isEnabled":true,"loggingLevel":"INFO"})")));
  EXPECT_NE(p->findChild<QWidget*>(QStringLiteral("level_INFO"))->findChild<QWidget*>(QStringLiteral("radioOn")), nullptr);
}

TEST_F(LoggingSettingsPageTest, NoneMarksNoLevelAndTheExportShowsItsMessage) {
  // Logging is on but no level is stored: the three level rows appear, and each has its radio off.
  prefs.setString(QStringLiteral("logging_settings"), QStringLiteral(R"({"isEnabled": true})"));
  LoggingBloc bloc(ports);
  auto p = page(&bloc);
  EXPECT_EQ(p->findChildren<QWidget*>(QStringLiteral("radioOn")).size(), 0);
  EXPECT_EQ(p->findChildren<QWidget*>(QStringLiteral("radioOff")).size(), 3);
  QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("downloadSevenDays")), Qt::LeftButton);
  // Runs the event loop in 20 ms steps, at most 250 times or about 5 s, and stops at the first
  // message. The size check that follows keeps messages[0] from reading an empty list.
  for (int i = 0; i < 250 && messages.isEmpty(); ++i) QTest::qWait(20);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder."));
}

}  // namespace
}  // namespace logging
