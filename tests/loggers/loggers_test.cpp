/*
 * Checks what a logged message becomes on the console and in the log files. The app and SIP
 * loggers write through separate printers, each with its own file; the fixture collects console
 * lines in a list, and the helpers flush the printers before reading a file back. The virtual
 * clock stands still unless a test moves it, so whole lines can be compared, timestamps included.
 * The terminal tests put standard output in place of the list and check which lines a user would
 * see there.
 */
#include "log_fixture.h"
#include "core/log/error_log.h"
#include "loggers/app_logger.h"
#include "loggers/sip_logger.h"
#include "loggers/terminal.h"

#include <QRegularExpression>

using namespace std::chrono_literals;
using loggers::MyLogPrinter;

namespace {

// The names carry the date and hour of the fixture's clock, 2024-03-14 09:15 local time, without
// the minutes. The tests move the clock by little more than a second, so they stay within that
// hour.
constexpr auto kAppFile = "APP_2024_03_14_09";
constexpr auto kSipFile = "SIP_2024_03_14_09";

class LoggersTest : public kqtest::LogFixture {
 protected:
  LoggersTest() {
    // Open both printers first, so the lines under test are not the pending ones.
    MyLogPrinter::instance(QStringLiteral("APP"), QStringLiteral("APP_LOG"));
    MyLogPrinter::instance(QStringLiteral("SIP"));
    // Opening the printers puts lines of its own on the console. They are brought out and cleared
    // here, because the tests compare the complete console list.
    clock.flush();
    console.clear();
  }
  // Lines can still be waiting in the printer, so the file is complete only after a flush.
  QStringList appLines() {
    MyLogPrinter::flushAll();
    return fileLines(QString::fromLatin1(kAppFile));
  }
  QStringList sipLines() {
    MyLogPrinter::flushAll();
    return fileLines(QString::fromLatin1(kSipFile));
  }
};

// Starting from 09:15:00, 1,234,000 microseconds give 09:15:01.234, and five more give 01.234005.
// The console line has the APP_LOG tag and no comma; the file line has a comma after the time and
// no tag.
TEST_F(LoggersTest, AppLineCarriesTheLocalTimestampOnConsoleAndInFile) {
  clock.advanceMicros(1'234'000);
  app_logger::Log::d(QStringLiteral("CallManager: ready"));
  clock.advanceMicros(5);
  app_logger::Log::e(QStringLiteral("CallManager: failed"));
  EXPECT_EQ(console, (QStringList{QStringLiteral(" APP_LOG 2024-03-14 09:15:01.234 CallManager: ready"),
                                  QStringLiteral(" APP_LOG 2024-03-14 09:15:01.234005 CallManager: failed")}));
  EXPECT_EQ(appLines(), (QStringList{QStringLiteral(" 2024-03-14 09:15:01.234, CallManager: ready"),
                                     QStringLiteral(" 2024-03-14 09:15:01.234005, CallManager: failed")}));
}

// core cannot name the logger; wherever the logger is linked in, core's error lines
// (a state holder's failed event, a detached task's escaped error) land in the APP log.
TEST_F(LoggersTest, CoreErrorLinesLandInTheAppLog) {
  // Only the first line of the message gets a timestamp; "next" stands alone in the file, with the
  // CR before the line break gone.
  core::logError(QStringLiteral("Bloc: error boom\r\nnext"));
  EXPECT_EQ(appLines(), (QStringList{QStringLiteral(" 2024-03-14 09:15:00.000, Bloc: error boom"),
                                     QStringLiteral("next")}));
}

// Six milliseconds print as .006, and with seven microseconds more as .006007. The inputs are
// built from local time, so the expected texts hold in whatever time zone the test runs.
TEST_F(LoggersTest, TimestampHasMicrosecondsOnlyWhenNotZero) {
  struct Case {
    qint64 us;
    const char* text;
  };
  const Case cases[] = {
      {localMicros(2024, 1, 2, 3, 4, 5, 6, 0), "2024-01-02 03:04:05.006"},
      {localMicros(2024, 1, 2, 3, 4, 5, 6, 7), "2024-01-02 03:04:05.006007"},
      {localMicros(2024, 12, 31, 23, 59, 59, 999, 999), "2024-12-31 23:59:59.999999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loggers::timestamp(core::DateTime::fromMicrosecondsSinceEpoch(c.us)), QString::fromLatin1(c.text));
  }
}

// fileLines() splits at LF only, so a CR kept by the trace shows up as "C\r", while the error's CR
// is gone. On the console the two look alike, since it breaks at both characters and prints
// neither.
TEST_F(LoggersTest, ErrorLineBreaksBecomeLfAndTraceKeepsCrLf) {
  app_logger::Log::e(QStringLiteral("A\r\nB"));
  app_logger::Log::d(QStringLiteral("C\r\nD"));
  EXPECT_EQ(console, (QStringList{QStringLiteral(" APP_LOG 2024-03-14 09:15:00.000 A"), QStringLiteral("B"),
                                  QStringLiteral(" APP_LOG 2024-03-14 09:15:00.000 C"), QStringLiteral("D")}));
  EXPECT_EQ(appLines(), (QStringList{QStringLiteral(" 2024-03-14 09:15:00.000, A"), QStringLiteral("B"),
                                     QStringLiteral(" 2024-03-14 09:15:00.000, C\r"), QStringLiteral("D")}));
}

// The two loggers filter differently. The app logger drops messages naming either source file; the
// SIP logger drops its own name but lets app_logger.cpp through. The two-line SIP message
// disappears as a whole, although only its first line holds the name.
TEST_F(LoggersTest, MessagesNamingALoggerSourceAreDropped) {
  app_logger::Log::d(QStringLiteral("x app_logger.cpp:12"));
  app_logger::Log::e(QStringLiteral("in sip_logger.cpp"));
  sip_logger::Log::instance().dHeader(QStringLiteral("at sip_logger.cpp\r\nmore"));
  app_logger::Log::d(QStringLiteral("logger.h is fine"));
  sip_logger::Log::instance().dHeader(QStringLiteral("app_logger.cpp passes the SIP test"));
  // One line from each logger: the two messages that got past the filters.
  EXPECT_EQ(console.size(), 2);
  EXPECT_EQ(appLines(), QStringList{QStringLiteral(" 2024-03-14 09:15:00.000, logger.h is fine")});
  EXPECT_EQ(sipLines(), QStringList{QStringLiteral(" 2024-03-14 09:15:00.000,  app_logger.cpp passes the SIP test")});
}

// Sizes are counted in UTF-16 code units, as QString does.
TEST(PrintWrapped, CutsAt800CodeUnitsAndSkipsLineTerminators) {
  struct Case {
    const char* name;
    QString text;
    QList<qsizetype> pieces;
  };
  // 1000 units on each side of a line break give 800, 200, 800, 200. Were the count carried across
  // the break, the 2000 units would come out as 800, 800, 400.
  const QString ab = QString(1000, QLatin1Char('a'));
  const Case cases[] = {
      {"2000 in one line", QString(2000, QLatin1Char('x')), {800, 800, 400}},
      {"exactly 800", QString(800, QLatin1Char('x')), {800}},
      {"801", QString(801, QLatin1Char('x')), {800, 1}},
      {"terminators end lines", QStringLiteral("ab\ncd\r\nef") + QChar(0x2028) + QStringLiteral("g") + QChar(0x2029) +
                                    QStringLiteral("h"),
       {2, 2, 2, 1, 1}},
      {"empty lines print nothing", QStringLiteral("\n\n\r\nx\n\n"), {1}},
      {"nothing", QString(), {}},
      {"a line break restarts the count", ab + QStringLiteral("\n") + ab, {800, 200, 800, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList printed;
    loggers::ScopedConsoleSink sink([&](const QString& l) { printed.append(l); });
    app_logger::Log::printWrapped(c.text);
    QList<qsizetype> sizes;
    for (const QString& p : printed) sizes.append(p.size());
    EXPECT_EQ(sizes, c.pieces);
    // The sizes alone would not reveal lost or repeated text, so the joined pieces must also equal
    // the input without its line terminators.
    EXPECT_EQ(printed.join(QString()), QString(c.text).remove(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"))));
  }
}

// The console prefix takes 33 units, so 2033 are cut into 800, 800 and 433. The prefix counts
// towards the first piece and is not repeated on the others.
TEST_F(LoggersTest, LongMessageIsWrappedOnConsoleAndWholeInFile) {
  const QString message = QString(2000, QLatin1Char('m'));
  app_logger::Log::d(message);
  ASSERT_EQ(console.size(), 3);
  EXPECT_EQ(console[0].size(), 800);
  EXPECT_EQ(console.join(QString()), QStringLiteral(" APP_LOG 2024-03-14 09:15:00.000 ") + message);
  EXPECT_EQ(appLines(), QStringList{QStringLiteral(" 2024-03-14 09:15:00.000, ") + message});
}

// The last CR LF goes even when text follows it, so "a\r\nb" becomes "ab". A lone CR or LF is left
// as it is.
TEST(RemoveLastCrLf, RemovesOnlyTheLastCrLf) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\nb")},
      {QStringLiteral("a\r\nb"), QStringLiteral("ab")},
      {QStringLiteral("ab"), QStringLiteral("ab")},
      {QStringLiteral("a\nb\r"), QStringLiteral("a\nb\r")},
      {QStringLiteral("\r\n"), QString()},
      {QStringLiteral("a\r\n\r\n"), QStringLiteral("a\r\n")},
      {QString(), QString()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sip_logger::Log::removeLastCrLf(in), out) << in.toStdString();
}

// Unlike app lines, each piece of a SIP message has its own timestamp, the empty piece included.
// In the last row the final CR LF is the one that makes the blank line: removing it turns
// "3\r\n\r\nv=0" into "3\r\nv=0", so the body follows the header directly.
TEST_F(LoggersTest, SipMessageIsWrittenOnePieceALine) {
  struct Case {
    const char* name;
    QString message;
    QStringList pieces;
  };
  const Case cases[] = {
      {"request without body",
       QStringLiteral("OPTIONS sip:a@example.com SIP/2.0\r\nVia: SIP/2.0/WSS x\r\nContent-Length: 0\r\n\r\n"),
       {QStringLiteral("→ OPTIONS sip:a@example.com SIP/2.0"), QStringLiteral("Via: SIP/2.0/WSS x"),
        QStringLiteral("Content-Length: 0"), QString(), QStringLiteral("-----")}},
      {"body ending in CR LF",
       QStringLiteral("SIP/2.0 200 OK\r\nContent-Length: 5\r\n\r\nv=0\r\n"),
       {QStringLiteral("→ SIP/2.0 200 OK"), QStringLiteral("Content-Length: 5"), QString(), QStringLiteral("v=0"),
        QStringLiteral("-----")}},
      {"body without final CR LF loses the empty piece",
       QStringLiteral("SIP/2.0 200 OK\r\nContent-Length: 3\r\n\r\nv=0"),
       {QStringLiteral("→ SIP/2.0 200 OK"), QStringLiteral("Content-Length: 3"), QStringLiteral("v=0"),
        QStringLiteral("-----")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file keeps growing from row to row, so its earlier length is noted and only the new
    // lines are compared. The console list can simply be cleared.
    const QStringList before = sipLines();
    console.clear();
    sip_logger::Log::instance().dHeader(QStringLiteral("→ ") + sip_logger::Log::removeLastCrLf(c.message) +
                                        QStringLiteral("\r\n-----"));
    QStringList expectFile, expectConsole;
    for (const QString& p : c.pieces) {
      expectFile.append(QStringLiteral(" 2024-03-14 09:15:00.000,  ") + p);
      expectConsole.append(QStringLiteral(" SIP_LOG 2024-03-14 09:15:00.000  ") + p);
    }
    EXPECT_EQ(sipLines().mid(before.size()), expectFile);
    EXPECT_EQ(console, expectConsole);
  }
}

TEST_F(LoggersTest, AppAndSipGoToTheirOwnFiles) {
  app_logger::Log::d(QStringLiteral("app"));
  sip_logger::Log::instance().dHeader(QStringLiteral("sip"));
  EXPECT_EQ(appLines(), QStringList{QStringLiteral(" 2024-03-14 09:15:00.000, app")});
  EXPECT_EQ(sipLines(), QStringList{QStringLiteral(" 2024-03-14 09:15:00.000,  sip")});
}

}  // namespace

// The terminal of a user who started the program gets where the log files are and the
// errors; the traces (hundreds of lines, emoji among them) go to the log files only.
class TerminalTest : public kqtest::LogFixture {
 protected:
  // The trace setting outlives the test object, so it is switched back on for the tests that
  // follow.
  ~TerminalTest() override { loggers::setTraceOnStdout(true); }
  // Standard output itself: no sink.
  loggers::ScopedConsoleSink stdoutOnly{loggers::ConsoleSink{}};
  // The flush must come before the capture ends, or lines still held by the printers would be
  // missing from the returned text. Each call logs the same three messages again, so the files
  // grow with it.
  std::string printed(bool traces) {
    loggers::setTraceOnStdout(traces);
    testing::internal::CaptureStdout();
    app_logger::Log::d(QStringLiteral("CallManager: ready \U0001F4DE"));
    app_logger::Log::e(QStringLiteral("CallManager: failed"));
    sip_logger::Log::instance().dHeader(QStringLiteral("INVITE sip:600@127.0.0.1 SIP/2.0"));
    MyLogPrinter::flushAll();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(TerminalTest, ATerminalGetsTheLogFilesAddressAndErrorsAndTheFilesGetEverything) {
  const std::string terminal = printed(false);
  EXPECT_NE(terminal.find("APP_LOG Application Log File Path: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(kAppFile), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("CallManager: failed"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("CallManager: ready"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("INVITE"), std::string::npos) << terminal;
  // Counted before the second printed() call, which would add the same lines again. The file holds
  // the trace and the error; the line with the file's path, seen on the terminal, is not in it.
  EXPECT_EQ(fileLines(QString::fromLatin1(kAppFile)).size(), 2);
  EXPECT_TRUE(fileLines(QString::fromLatin1(kAppFile)).first().endsWith(QStringLiteral("CallManager: ready \U0001F4DE")));
  EXPECT_EQ(fileLines(QString::fromLatin1(kSipFile)).size(), 1);

  // With the traces on (a pipe, or KQ_CONSOLE=all) every line is printed.
  const std::string all = printed(true);
  EXPECT_NE(all.find("CallManager: ready"), std::string::npos) << all;
  EXPECT_NE(all.find("INVITE sip:600@127.0.0.1"), std::string::npos) << all;
}

TEST(Terminal, TheChoiceFollowsKqConsoleThenWhetherStandardOutputIsATerminal) {
  struct Case {
    const char* setting;  // nullptr: unset
    bool terminal;
    bool traces;
  };
  // When unset, the kind of output decides: traces go to a pipe but not to a terminal. "all" turns
  // them on in either letter case, even on a terminal, and "errors" turns them off even on a pipe.
  const Case cases[] = {
      {nullptr, true, false}, {nullptr, false, true}, {"all", true, true},
      {"ALL", true, true},    {"errors", false, false}, {"something", true, false},
  };
  const QByteArray before = qgetenv("KQ_CONSOLE");
  for (const Case& c : cases) {
    if (c.setting) qputenv("KQ_CONSOLE", c.setting);
    else qunsetenv("KQ_CONSOLE");
    EXPECT_EQ(loggers::traceOnStdoutFromEnvironment(c.terminal), c.traces)
        << (c.setting ? c.setting : "(unset)") << (c.terminal ? " on a terminal" : " on a pipe");
  }
  // qgetenv() returns a null array for an unset variable and an empty one for a variable set to
  // nothing. isNull() tells them apart, so the environment is left exactly as it was found.
  if (before.isNull()) qunsetenv("KQ_CONSOLE");
  else qputenv("KQ_CONSOLE", before);
}
