// The request-logging settings holder: what it reads from the stored preference, how
// toggling and levels are stored and applied to the request logging, the window
// description of a viewer, and the answers to calls from other windows.
#include "features/logging/presentation/bloc/logging_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QElapsedTimer>
#include <QThread>
#include <QTemporaryDir>

#include "await_task.h"
#include "log_test_files.h"
#include "loggers/log_output.h"
#include "memory_preferences.h"
#include "services/client/request_logging.h"

namespace logging {
namespace {

using services::LoggingLevel;
using services::RequestLogging;

using kqtest::waitUntil;

// Gathers console lines while it lives. The mutex lets a line arrive on one thread while a test
// reads on another, so a test can poll for output during background work.
class ConsoleLines {
 public:
  ConsoleLines()
      : sink_([this](const QString& l) {
          QMutexLocker lock(&m_);
          lines_ << l;
        }) {}
  // Returns a copy made under the lock, so callers can walk the list without holding it while new
  // lines come in.
  QStringList lines() {
    QMutexLocker lock(&m_);
    return lines_;
  }
  // Matches the beginning of a line, not the whole of it, and looks at everything gathered since
  // construction, so a line from an earlier step also satisfies a later check.
  bool has(const QString& start) {
    for (const QString& l : lines())
      if (l.startsWith(start)) return true;
    return false;
  }

 private:
  QMutex m_;
  QStringList lines_;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the mutex
  // and the list exist before the sink can call in and outlive it at the end.
  loggers::ScopedConsoleSink sink_;
};

class LoggingBlocTest : public ::testing::Test {
 protected:
  // Starts from request logging off at level none. Documents and Downloads point into the
  // temporary directory and the fallback list is empty, but only Downloads is created here.
  LoggingBlocTest() : scope_(false, LoggingLevel::none) {
    folders.documents = [this] { return dir.filePath(QStringLiteral("Documents")); };
    folders.fallbacks = [] { return QStringList(); };
    folders.downloads = [this] { return dir.filePath(QStringLiteral("Downloads")); };
    QDir().mkpath(dir.filePath(QStringLiteral("Downloads")));
  }
  // The lambdas capture the fixture, so a bloc built from these ports must not outlive it. Blocs
  // that are locals of a test body meet this, as they go before the fixture does.
  LoggingPorts ports() {
    LoggingPorts p;
    p.readPreference = [this](const QString& k) { return prefs.getString(k); };
    p.writePreference = [this](const QString& k, const QString& v) {
      // Counts the calls made through the port. Tests that seed prefs directly leave the counter
      // alone, so it shows just what the bloc stored.
      ++writes;
      return prefs.setString(k, v);
    };
    p.openWindow = [this](const Json& d) {
      opened.push_back(d);
      return true;
    };
    // Keeps the handler a bloc installs so that a test can call it as another window would. A
    // later install replaces the earlier one.
    p.installMethodHandler = [this](WindowMethodHandler h) { handler = std::move(h); };
    return p;
  }
  // The service stays owned by the fixture and the bloc gets a plain pointer to it. Preferences
  // must be seeded before this call, because the stored settings are read during construction.
  std::unique_ptr<LoggingBloc> make() {
    service = std::make_unique<SipLogService>(folders);
    return std::make_unique<LoggingBloc>(ports(), service.get());
  }
  QString stored() { return prefs.getString(QStringLiteral("logging_settings")).value_or(QStringLiteral("<none>")); }

  services::ScopedRequestLogging scope_;
  QTemporaryDir dir;
  LogFolders folders;
  std::unique_ptr<SipLogService> service;
  kqtest::MemoryPreferences prefs;
  int writes = 0;
  std::vector<Json> opened;
  WindowMethodHandler handler;
  ConsoleLines console;
};

// Parsing is exact: a different case, a leading space or an empty text gives NONE instead of an
// error. The numeric positions of INFO and WARN are pinned as well.
TEST(LoggingLevelEnumTest, PositionsNamesAndParsing) {
  EXPECT_EQ(static_cast<int>(LoggingLevelEnum::INFO), 0);
  EXPECT_EQ(static_cast<int>(LoggingLevelEnum::WARN), 1);
  struct Case {
    const char* text;
    LoggingLevelEnum level;
  } cases[] = {{"INFO", LoggingLevelEnum::INFO}, {"WARN", LoggingLevelEnum::WARN},  {"ERROR", LoggingLevelEnum::ERROR},
               {"NONE", LoggingLevelEnum::NONE}, {"warn", LoggingLevelEnum::NONE},  {"", LoggingLevelEnum::NONE},
               {"Info", LoggingLevelEnum::NONE}, {" INFO", LoggingLevelEnum::NONE}};
  for (const auto& c : cases) EXPECT_EQ(parseLoggingLevel(QString::fromUtf8(c.text)), c.level) << c.text;
  EXPECT_EQ(loggingLevelName(LoggingLevelEnum::ERROR), QStringLiteral("ERROR"));
}

// Three outcomes are told apart. With nothing stored the state is off at ERROR; a JSON object with
// a missing, null, wrongly typed or unknown level gives NONE; an array or broken text falls back
// to off at ERROR and logs an error line. In the fallback rows the request level stays none
// although the state says ERROR, so the defaults are not applied to request logging.
TEST_F(LoggingBlocTest, StoredPreferenceGivesStateAndRequestLogging) {
  struct Case {
    const char* stored;  // null: nothing stored
    LoggingState state;
    bool requestOn;
    LoggingLevel requestLevel;
    bool errorLine;
  } cases[] = {
      {nullptr, {false, LoggingLevelEnum::ERROR}, false, LoggingLevel::none, false},
      {R"({"isEnabled": true})", {true, LoggingLevelEnum::NONE}, true, LoggingLevel::none, false},
      {R"({"isEnabled": true, "loggingLevel": "warn"})", {true, LoggingLevelEnum::NONE}, true, LoggingLevel::none, false},
      {R"({"isEnabled": true, "loggingLevel": "INFO"})", {true, LoggingLevelEnum::INFO}, true, LoggingLevel::info, false},
      {R"({"isEnabled": false, "loggingLevel": "WARN"})", {false, LoggingLevelEnum::WARN}, false, LoggingLevel::warn, false},
      {R"({"isEnabled": null, "loggingLevel": null})", {false, LoggingLevelEnum::NONE}, false, LoggingLevel::none, false},
      {R"({"isEnabled": "yes", "loggingLevel": 2})", {false, LoggingLevelEnum::NONE}, false, LoggingLevel::none, false},
      {R"([true, "INFO"])", {false, LoggingLevelEnum::ERROR}, false, LoggingLevel::none, true},
      {R"(not json)", {false, LoggingLevelEnum::ERROR}, false, LoggingLevel::none, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "nothing");
    // Clears the previous row's value, otherwise the row with a null text would read whatever was
    // stored before it.
    prefs.remove(QStringLiteral("logging_settings"));
    if (c.stored) prefs.setString(QStringLiteral("logging_settings"), QString::fromUtf8(c.stored));
    // Request logging is shared by all rows, so it is reset here. A row that applies nothing would
    // otherwise show the level left by the row before.
    RequestLogging::setEnabled(false);
    RequestLogging::setLevel(LoggingLevel::none);
    // Remembers how many lines there are already, so that the check below sees just this row's
    // output and not an error line from an earlier row.
    const int before = console.lines().size();
    auto bloc = make();
    EXPECT_EQ(bloc->state(), c.state);
    EXPECT_EQ(RequestLogging::enabled(), c.requestOn);
    EXPECT_EQ(RequestLogging::level(), c.requestLevel);
    const QStringList after = console.lines().mid(before);
    EXPECT_EQ(std::any_of(after.begin(), after.end(),
                          [](const QString& l) { return l.startsWith(QStringLiteral("Error loading logging settings: ")); }),
              c.errorLine);
    EXPECT_EQ(writes, 0) << "loading never stores";
  }
}

TEST_F(LoggingBlocTest, ToggleAndLevelAreAppliedAndStoredWithTheChange) {
  auto bloc = make();
  // The first toggle also brings the default level into force: request logging goes from none to
  // error, although no level event was sent.
  bloc->add(ToggleLoggingEvent{});
  EXPECT_EQ(bloc->state(), (LoggingState{true, LoggingLevelEnum::ERROR}));
  // Compared as text, so key order and the absence of spaces are part of the expectation.
  EXPECT_EQ(stored(), QStringLiteral(R"({"isEnabled":true,"loggingLevel":"ERROR"})"));
  EXPECT_TRUE(RequestLogging::enabled());
  EXPECT_EQ(RequestLogging::level(), LoggingLevel::error);

  bloc->add(SetLoggingLevelEvent{LoggingLevelEnum::WARN});
  EXPECT_EQ(stored(), QStringLiteral(R"({"isEnabled":true,"loggingLevel":"WARN"})"));
  EXPECT_EQ(RequestLogging::level(), LoggingLevel::warn);

  bloc->add(ToggleLoggingEvent{});
  EXPECT_EQ(bloc->state(), (LoggingState{false, LoggingLevelEnum::WARN}));
  EXPECT_EQ(stored(), QStringLiteral(R"({"isEnabled":false,"loggingLevel":"WARN"})"));
  EXPECT_FALSE(RequestLogging::enabled());
  // Two toggles and one level change make three writes, one for each event.
  EXPECT_EQ(writes, 3);

  // An explicit value equal to the current one changes nothing but is stored again.
  bloc->add(ToggleLoggingEvent{false});
  EXPECT_EQ(writes, 4);
  EXPECT_FALSE(bloc->state().isEnabled);

  // A new holder reads back what was stored.
  auto again = make();
  EXPECT_EQ(again->state(), (LoggingState{false, LoggingLevelEnum::WARN}));
}

TEST_F(LoggingBlocTest, AnswersCallsFromOtherWindows) {
  // The cast to qint64 comes before the multiplication because the product, 1,766,000,000,000,000,
  // does not fit in a 32-bit int.
  kqtest::writeLog(dir.filePath(QStringLiteral("Documents")), QStringLiteral("SIP_2026_12_18_08"), "x\n",
                   qint64(1'766'000'000) * 1'000'000);
  auto bloc = make();
  // Installed while the bloc is constructed. The test stops here if it is empty, since calling an
  // empty std::function throws.
  ASSERT_TRUE(handler);
  QStringList zipped;
  QObject::connect(bloc.get(), &LoggingBloc::sipLogsZipped, [&zipped](const QString& p) { zipped << p; });
  // The file path has to be present as a string, but its value does not matter: an empty path and
  // one that leads nowhere both succeed, while null, an absent key or null arguments are refused.
  // An unknown method is turned down even with a path.
  struct Case {
    const char* method;
    Json args;
    const char* answer;
    bool zips;
  } cases[] = {
      {"download_sip_log", Json{{"filePath", ""}}, "success", true},
      {"download_sip_log", Json{{"filePath", "/elsewhere/ignored"}}, "success", true},
      {"download_sip_log", Json::object(), "error: missing file path", false},
      {"download_sip_log", Json{{"filePath", nullptr}}, "error: missing file path", false},
      {"download_sip_log", Json(), "error: missing file path", false},
      {"open_something", Json{{"filePath", "x"}}, "not implemented", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.args.dump());
    // Taken before the call, so the wait below works whether the signal comes during the call or
    // after the answer has been returned.
    const int before = zipped.size();
    EXPECT_EQ(handler(QString::fromUtf8(c.method), c.args), QString::fromUtf8(c.answer));
    if (c.zips) {
      ASSERT_TRUE(waitUntil([&] { return zipped.size() > before; }));
      EXPECT_TRUE(QFileInfo::exists(zipped.last()));
    } else {
      // The condition is never true, so this uses up the whole wait and gives an unwanted zip time
      // to appear before the count is compared.
      waitUntil([] { return false; }, 200);
      EXPECT_EQ(zipped.size(), before);
    }
  }
  EXPECT_TRUE(console.has(QStringLiteral("SIP logs downloaded to: ")));
}

TEST(LoggingInitialContentTest, CutsAtTheLimitWithoutHalfAPair) {
  // Without a second argument the limit is 200,000, so 50,000 of the 250,000 characters are
  // dropped.
  EXPECT_EQ(LoggingBloc::initialContent(QByteArray(250'000, 'a')).size(), 200'000);
  EXPECT_EQ(LoggingBloc::initialContent(QByteArray("0123456789")), QStringLiteral("0123456789"));
  // "😀" is two UTF-16 code units: a cut between them leaves a replacement character.
  const QByteArray pairs = QString(QStringLiteral("a") + QString::fromUtf8("😀").repeated(5)).toUtf8();
  // The text has 11 code units: one for the letter and two for each of the five emoji. A limit of
  // 4 keeps the letter, one whole emoji and the first half of the next, and that half is replaced,
  // so the result is still 4 units long.
  const QString cut = LoggingBloc::initialContent(pairs, 4);
  EXPECT_EQ(cut, QStringLiteral("a") + QString::fromUtf8("😀") + QChar(QChar::ReplacementCharacter));
  EXPECT_FALSE(core::toQString(Json(cut.toStdString())).isEmpty());
  // Invalid UTF-8 shows replacement characters (no Latin-1 reading).
  EXPECT_EQ(LoggingBloc::initialContent(QByteArray("ok \xff\xfe end")),
            QStringLiteral("ok ") + QChar(0xFFFD) + QChar(0xFFFD) + QStringLiteral(" end"));
}

// The newest log is chosen by its time and not by its name: the file named for the 16th is stamped
// 1,000,000 later than the one named for the 17th and wins. The APP file is passed over although
// its name carries the latest date.
TEST_F(LoggingBlocTest, OpensTheNewestLogInAWindowOfItsOwn) {
  const QString docs = dir.filePath(QStringLiteral("Documents"));
  const qint64 t = qint64(1'766'000'000) * 1'000'000;
  kqtest::writeLog(docs, QStringLiteral("SIP_2026_12_17_10"), "old\n", t);
  const QString newest = kqtest::writeLog(docs, QStringLiteral("SIP_2026_12_16_10"), QByteArray(250'000, 's'), t + 1'000'000);
  kqtest::writeLog(docs, QStringLiteral("APP_2026_12_18_09"), "app line \xff\n", t);
  auto bloc = make();
  int shown = 0;
  QObject::connect(bloc.get(), &LoggingBloc::viewerOpened, [&shown] { ++shown; });
  bloc->add(OpenSipLogViewerEvent{});
  ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
  ASSERT_EQ(opened.size(), 1u);
  // A reference into the vector, valid until the next window is recorded, since growing the vector
  // may move its elements. The checks after the second event therefore index it afresh.
  const Json& d = opened[0];
  EXPECT_EQ(d["type"], "improved_log_viewer");
  EXPECT_EQ(d["filePath"], newest.toStdString());
  EXPECT_EQ(QString::fromStdString(d["initialContent"].get<std::string>()).size(), 200'000);
  EXPECT_EQ(d["title"], "SIP Log Viewer - SIP_2026_12_16_10");
  EXPECT_EQ(d["frame"], (Json{{"left", 100}, {"top", 100}, {"width", 800}, {"height", 600}}));
  EXPECT_EQ(d["centre"], true);
  EXPECT_TRUE(console.has(QStringLiteral("Opened SIP log viewer with file path: ") + newest));

  bloc->add(OpenAppLogViewerEvent{});
  // The counter is not reset between the two viewers, so the second opening brings it to 2.
  ASSERT_TRUE(waitUntil([&] { return shown == 2; }));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]["type"], "improved_app_log_viewer");
  EXPECT_EQ(opened[1]["title"], "App Log Viewer - APP_2026_12_18_09");
  EXPECT_EQ(QString::fromStdString(opened[1]["initialContent"].get<std::string>()),
            QStringLiteral("app line ") + QChar(0xFFFD) + u'\n');
}

TEST_F(LoggingBlocTest, NoLogFileOrAFailedWindowOpensNothing) {
  auto bloc = make();
  bloc->add(OpenAppLogViewerEvent{});
  // Waiting for this line first gives the check below its meaning: looking at once could find no
  // window merely because the search had not finished.
  EXPECT_TRUE(waitUntil([&] { return console.has(QStringLiteral("No app log file found")); }));
  EXPECT_TRUE(opened.empty());

  kqtest::writeLog(dir.filePath(QStringLiteral("Documents")), QStringLiteral("SIP_2026_12_18_08"), "x\n",
                   qint64(1'766'000'000) * 1'000'000);
  LoggingPorts p = ports();
  // Only the window port is swapped, so the log is found and the failure comes from the window
  // alone. A plain false, without an exception, is enough to give the error line.
  p.openWindow = [](const Json&) { return false; };
  LoggingBloc failing(p, service.get());
  failing.add(OpenSipLogViewerEvent{});
  EXPECT_TRUE(waitUntil([&] { return console.has(QStringLiteral("Error opening SIP log viewer: ")); }));
}

}  // namespace
}  // namespace logging
