/*
 * Checks how the log printer names, opens, fills, rotates and cleans up its files, under a clock
 * that the tests move by hand. A written line first waits in a buffer; an append that runs later
 * carries it to the file, so tests call flush() before they read the folder. The printer learns
 * its folder only once clock.flush() has run, and lines written earlier wait for that. Time moves
 * through jumpTo() and clock.advance(), which makes file names, rotation, retries and expiry
 * exact. Printers from instance() are shared by name until shutdown(), while tests that need their
 * own folder lookup build a printer directly.
 */
#include "log_fixture.h"

#include <QFileInfo>
#include <stdexcept>

using namespace std::chrono_literals;
using loggers::MyLogPrinter;

namespace {

// Adds two ways to reach the shared APP printer: app() for tests that care about the time before
// the folder is known, and opened() for those that start with a ready log.
class MyLogPrinterTest : public kqtest::LogFixture {
 protected:
  MyLogPrinter& app() { return MyLogPrinter::instance(QStringLiteral("APP"), QStringLiteral("APP_LOG")); }
  MyLogPrinter& opened() {
    MyLogPrinter& p = app();
    // The order matters: the clock first runs the waiting start work that finds the folder, then
    // flush() waits for what that work set going. Without the second step a file planted by a test
    // could still meet the clean-up at start.
    clock.flush();
    p.flush();  // including the clean-up at start
    EXPECT_TRUE(p.isInitialized());
    return p;
  }
};

TEST_F(MyLogPrinterTest, OpensAFileNamedWithTheLocalDateAndHourOwnerOnly) {
  MyLogPrinter& p = opened();
  EXPECT_EQ(p.filePath(), docPath(QStringLiteral("APP_2024_03_14_09")));
  EXPECT_EQ(consoleCount(QStringLiteral("APP_LOG Application Log File Path: ") + p.filePath()), 1);
  p.write(QStringLiteral("one"));
  p.flush();
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")), QStringList{QStringLiteral("one")});
  // In Qt's permission flags each hex digit is one class: owner, user, group, other. On Unix the
  // user digit describes the current user, who owns this file, so it repeats the owner's read and
  // write bits; the zero group and other digits are what the test is after.
  EXPECT_EQ(QFileInfo(p.filePath()).permissions() & 0x7777,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// A log file from an earlier run (or made under a loose umask) and the log folder
// are narrowed to their owner when the log opens; a link planted under the log's
// name is not followed.
TEST_F(MyLogPrinterTest, AnExistingFileAndTheFolderAreNarrowedToTheOwnerAtOpen) {
  // This is the name the printer will choose at the fixture's start time, so opening meets the
  // planted file instead of making a new one.
  const QString name = QStringLiteral("APP_2024_03_14_09");
  {
    QFile f(docPath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier run\n");
  }
  const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                    QFileDevice::ReadOther | QFileDevice::WriteOther;
  ASSERT_TRUE(QFile::setPermissions(docPath(name), open));
  ASSERT_TRUE(QFile::setPermissions(home.documents(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                          QFileDevice::ExeGroup));
  MyLogPrinter& p = opened();
  // The mask 0x0077 picks the group digit (0x0070) and the other digit (0x0007), so any bit left
  // for either fails the check.
  EXPECT_EQ(QFileInfo(home.documents()).permissions() & 0x0077, 0) << "the folder keeps no group or other bits";
  p.write(QStringLiteral("this run"));
  p.flush();
  EXPECT_EQ(QFileInfo(p.filePath()).permissions() & 0x0077, 0) << "the file keeps no group or other bits";
  // Both lines must be there: narrowing the permissions may not truncate or replace what an
  // earlier run wrote.
  EXPECT_EQ(fileLines(name), (QStringList{QStringLiteral("earlier run"), QStringLiteral("this run")}));
  // A running printer changes files only when the date changes, so moving from 09 to 10 needs a
  // fresh printer to pick the new hour's name.
  MyLogPrinter::shutdown();

  // The next hour's name is a link to another of the user's files: nothing is written through it.
  const QString victim = home.root() + QStringLiteral("/victim.txt");
  {
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("mine\n");
  }
  ASSERT_TRUE(QFile::link(victim, docPath(QStringLiteral("APP_2024_03_14_10"))));
  jumpTo(2024, 3, 14, 10, 0, 0);
  // opened() still expects an initialized printer here; the link shows up only as a failed append,
  // reported on the console.
  MyLogPrinter& next = opened();
  next.write(QStringLiteral("not through the link"));
  next.flush();
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), QByteArray("mine\n"));
  // At least one, not exactly one, because a failed append is tried again and may report more than
  // once.
  EXPECT_GE(consoleCount(QStringLiteral("Error writing to log file: ")), 1);
}

// The name alone is the key: a second call with another prefix gets the existing printer, and its
// prefix argument has no effect.
TEST_F(MyLogPrinterTest, FactoryKeepsOnePrinterPerNameAndItsFirstPrefix) {
  MyLogPrinter& a = app();
  MyLogPrinter& b = MyLogPrinter::instance(QStringLiteral("APP"), QStringLiteral("OTHER"));
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(b.statementPrefix(), QStringLiteral("APP_LOG"));
  EXPECT_NE(&a, &MyLogPrinter::instance(QStringLiteral("SIP")));
}

TEST_F(MyLogPrinterTest, LinesWrittenBeforeTheFolderIsKnownComeFirstInOrder) {
  MyLogPrinter& p = app();
  // No clock.flush() has run yet, so these two lines can only wait in memory; the empty folder
  // below proves that nothing was created early.
  p.write(QStringLiteral("early 1"));
  p.write(QStringLiteral("early 2"));
  EXPECT_FALSE(p.isInitialized());
  EXPECT_TRUE(logFiles().isEmpty());
  clock.flush();
  p.write(QStringLiteral("late"));
  p.flush();
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")),
            (QStringList{QStringLiteral("early 1"), QStringLiteral("early 2"), QStringLiteral("late")}));
}

TEST_F(MyLogPrinterTest, PendingTextIsBoundedByDroppingTheOldestLines) {
  // Lines of 1 KiB (with their line end); twice the bound's worth waits.
  const QString pad(1023, u'x');
  // With a bound of N KiB, 2N lines are written and N of them fit. The file should then hold N + 1
  // lines: one notice that N were dropped, followed by the lines numbered N to 2N - 1.
  const int lines = int(2 * MyLogPrinter::kMaxPendingChars / 1024);
  const int kept = int(MyLogPrinter::kMaxPendingChars / 1024);
  {
    MyLogPrinter& p = app();
    // Eight digits plus 1,015 characters of padding make 1,023, and the line end brings each line
    // to 1,024. The zero-padded number lets the checks below tell which lines survived.
    for (int i = 0; i < lines; ++i) p.write(QString::number(i).rightJustified(8, u'0') + pad.mid(8));
    clock.flush();
    p.flush();
  }
  const QStringList written = fileLines(QStringLiteral("APP_2024_03_14_09"));
  ASSERT_EQ(written.size(), kept + 1);
  EXPECT_EQ(written[0], QStringLiteral("[%1 earlier log lines dropped: too much text waiting to be written]")
                            .arg(lines - kept));
  EXPECT_TRUE(written[1].startsWith(QString::number(lines - kept).rightJustified(8, u'0')));
  EXPECT_TRUE(written.last().startsWith(QString::number(lines - 1).rightJustified(8, u'0')));
}

TEST_F(MyLogPrinterTest, TextThatCannotBeWrittenIsBoundedToo) {
  MyLogPrinter& p = opened();
  // This has to come before the first write: mkdir fails if the file exists, and opening the log
  // does not create it. While the folder holds that name, no append can succeed.
  ASSERT_TRUE(QDir(home.documents()).mkdir(QStringLiteral("APP_2024_03_14_09")));
  const QString pad(1023, u'y');
  const int lines = int(2 * MyLogPrinter::kMaxPendingChars / 1024);
  for (int i = 0; i < lines; ++i) {
    p.write(QString::number(i).rightJustified(8, u'0') + pad.mid(8));
    if (i % 512 == 0) p.flush();  // each flush fails and puts the text back
  }
  p.flush();
  ASSERT_TRUE(QDir(home.documents()).rmdir(QStringLiteral("APP_2024_03_14_09")));
  clock.advance(50ms);
  p.flush();
  const QStringList written = fileLines(QStringLiteral("APP_2024_03_14_09"));
  ASSERT_FALSE(written.isEmpty());
  // The bound applies to text put back after a failed append as well as to new text. Two lines of
  // allowance cover the notice and one line more.
  EXPECT_LE(written.size(), int(MyLogPrinter::kMaxPendingChars / 1024) + 2);
  EXPECT_TRUE(written[0].startsWith(QStringLiteral("["))) << written[0].left(80).toStdString();
  EXPECT_TRUE(written[0].contains(QStringLiteral("earlier log lines dropped")));
  // Dropped and written lines add up to every line written.
  const qint64 dropped = written[0].mid(1, written[0].indexOf(u' ') - 1).toLongLong();
  // The notice itself is one of the lines in the file but was never passed to write(), hence the
  // minus one.
  EXPECT_EQ(dropped + written.size() - 1, lines);
  EXPECT_TRUE(written.last().startsWith(QString::number(lines - 1).rightJustified(8, u'0')));
}

TEST_F(MyLogPrinterTest, WithoutAFolderLinesStayPending) {
  struct Case {
    const char* name;
    MyLogPrinter::FolderLookup lookup;
    const char* console;
  };
  const Case cases[] = {
      {"empty folder", [] { return QString(); }, nullptr},
      {"lookup fails", []() -> QString { throw std::runtime_error("no documents"); }, "MyLogPrinter Error: no documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case so that the expected count of one covers this case alone.
    console.clear();
    {
      // Built directly, since only the constructor used here takes a folder lookup. The inner
      // scope destroys the printer before the folder is checked, so its end must not create a file
      // either.
      MyLogPrinter p(QStringLiteral("APP"), QStringLiteral("APP_LOG"), c.lookup);
      p.write(QStringLiteral("kept"));
      clock.advance(2s);
      p.write(QStringLiteral("kept too"));
      p.flush();
      EXPECT_FALSE(p.isInitialized());
    }
    EXPECT_TRUE(logFiles().isEmpty());
    if (c.console) {
      EXPECT_EQ(consoleCount(QString::fromUtf8(c.console)), 1);
    }
  }
}

TEST_F(MyLogPrinterTest, RotatesAtTheFirstLineAfterMidnightNamedWithThatLinesHour) {
  MyLogPrinter& p = opened();
  p.write(QStringLiteral("morning"));
  // A later hour of the same date does not rotate: the line written at 23:59:59 still belongs in
  // the file named for hour 09.
  jumpTo(2024, 3, 14, 23, 59, 59);
  p.write(QStringLiteral("late evening"));
  // Nothing logged after midnight until 07:30: no file for 00 to 06.
  jumpTo(2024, 3, 15, 7, 30);
  // Flushing after midnight with no new line must leave the folder alone, because it is a written
  // line that causes the rotation.
  p.flush();
  EXPECT_EQ(logFiles(), QStringList{QStringLiteral("APP_2024_03_14_09")});
  p.write(QStringLiteral("next morning"));
  p.flush();
  EXPECT_EQ(logFiles(), (QStringList{QStringLiteral("APP_2024_03_14_09"), QStringLiteral("APP_2024_03_15_07")}));
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")),
            (QStringList{QStringLiteral("morning"), QStringLiteral("late evening")}));
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_15_07")), QStringList{QStringLiteral("next morning")});
  EXPECT_EQ(p.filePath(), docPath(QStringLiteral("APP_2024_03_15_07")));
  // The first time is when the log was opened, not when its last line was written at 23:59:59; the
  // second is the time of the line that caused the rotation.
  EXPECT_EQ(consoleCount(QStringLiteral("APP_LOG Rotating log file from 2024-03-14 09:15:00.000 to "
                                        "2024-03-15 07:30:00.000")),
            1);
  EXPECT_EQ(consoleCount(QStringLiteral("APP_LOG New log file path: ") + p.filePath()), 1);
}

TEST_F(MyLogPrinterTest, TextBufferedBeforeARotationStaysInTheOldFile) {
  MyLogPrinter& p = opened();
  jumpTo(2024, 3, 14, 23, 59, 59);
  // The first append is under way when the others arrive; they wait in the buffer.
  p.write(QStringLiteral("a"));
  p.write(QStringLiteral("b"));
  jumpTo(2024, 3, 15, 0, 0, 1);
  // This line triggers the rotation while "b" may still be waiting. Buffered text has to stay tied
  // to the old path, or "b" would end up under the new date.
  p.write(QStringLiteral("c"));
  p.flush();
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_15_00")), QStringList{QStringLiteral("c")});
}

TEST_F(MyLogPrinterTest, FailuresOfTheFolderLookupKeepTheCurrentFile) {
  // The lookup reads this flag by reference, so the same printer can open normally and then lose
  // its folder. It is declared before the printer and so outlives it.
  bool fail = false;
  MyLogPrinter p(QStringLiteral("APP"), QStringLiteral("APP_LOG"), [&]() -> QString {
    if (fail) throw std::runtime_error("folder gone");
    return home.documents();
  });
  clock.flush();
  p.flush();
  fail = true;
  // The periodic clean-up cannot find the folder.
  for (int i = 0; i < 10'000; ++i) p.write(QStringLiteral("day one"));
  // Nor can the rotation: lines go on into the previous file, and the new date holds,
  // so the next line of the day does not try again.
  jumpTo(2024, 3, 15, 8, 0);
  p.write(QStringLiteral("day two"));
  p.write(QStringLiteral("day two again"));
  p.flush();
  EXPECT_EQ(console.count(QStringLiteral("APP_LOG Error during periodic cleanup: folder gone")), 1);
  EXPECT_EQ(console.count(QStringLiteral("APP_LOG Error rotating log file: folder gone")), 1);
  EXPECT_EQ(logFiles(), QStringList{QStringLiteral("APP_2024_03_14_09")});
  // Skips the 10,000 lines of the first day, the number needed to reach the periodic clean-up, and
  // leaves the two written after the failed rotation.
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")).mid(10'000),
            (QStringList{QStringLiteral("day two"), QStringLiteral("day two again")}));
}

TEST_F(MyLogPrinterTest, RestartAppendsWithinTheHourAndStartsANewFileInALaterHour) {
  // There is no flush() before shutdown(), so the line reaches the file only because shutdown()
  // writes out what is waiting. Each run calls opened() again to get a new printer.
  opened().write(QStringLiteral("first run"));
  MyLogPrinter::shutdown();
  jumpTo(2024, 3, 14, 9, 59, 59);
  opened().write(QStringLiteral("second run"));
  MyLogPrinter::shutdown();
  // One second later the hour in the name changes, so a restart begins a new file although the
  // date is the same.
  jumpTo(2024, 3, 14, 10, 0, 0);
  opened().write(QStringLiteral("third run"));
  MyLogPrinter::shutdown();
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")),
            (QStringList{QStringLiteral("first run"), QStringLiteral("second run")}));
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_10")), QStringList{QStringLiteral("third run")});
}

TEST_F(MyLogPrinterTest, AFailedAppendGoesBackInFrontOfNewerText) {
  MyLogPrinter& p = opened();
  // A folder where the file should be makes every append fail.
  ASSERT_TRUE(QDir(home.documents()).mkdir(QStringLiteral("APP_2024_03_14_09")));
  p.write(QStringLiteral("1"));
  p.write(QStringLiteral("2"));
  p.flush();
  EXPECT_GE(consoleCount(QStringLiteral("Error writing to log file: ")), 1);
  // Written while "1" and "2" wait for their retry; if the failed text were put back behind it,
  // the file would begin with "3".
  p.write(QStringLiteral("3"));
  ASSERT_TRUE(QDir(home.documents()).rmdir(QStringLiteral("APP_2024_03_14_09")));
  // The retry after 50 ms writes everything, oldest first.
  clock.advance(50ms);
  p.flush();
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// Expiry goes by age, with the limit at ten days (864,000 seconds): a file 60 seconds short of it
// stays. The name must also match as a whole, in upper case, with APP or SIP, a date and an
// optional two-digit hour, so a suffix, an extra digit or a leading letter protects a file. A SIP
// printer deletes APP files too.
TEST_F(MyLogPrinterTest, CleanupAtStartDeletesOnlyExpiredLogNames) {
  struct Case {
    const char* name;
    std::chrono::seconds age;
    bool deleted;
  };
  const Case cases[] = {
      {"APP_2024_03_03_10", 11 * 24h, true},
      {"SIP_2024_03_03_10", 11 * 24h, true},
      {"APP_2024_03_03", 11 * 24h, true},
      {"SIP_2024_03_05_10", 9 * 24h, false},
      {"APP_2024_03_04_10", 864'000s - 60s, false},
      {"APP_2024_03_03_10.txt", 11 * 24h, false},
      {"xAPP_2024_03_03_10", 11 * 24h, false},
      {"APP_2024_03_03_101", 11 * 24h, false},
      {"app_2024_03_03_10", 11 * 24h, false},
      {"notes", 11 * 24h, false},
  };
  // The files must exist before the printer starts, since the clean-up under test runs as part of
  // its start.
  for (const Case& c : cases) plant(QString::fromUtf8(c.name), c.age);
  QDir(home.documents()).mkdir(QStringLiteral("SIP_2024_01_01"));
  MyLogPrinter& p = MyLogPrinter::instance(QStringLiteral("SIP"));
  clock.flush();
  p.flush();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!QFile::exists(docPath(QString::fromUtf8(c.name))), c.deleted);
    EXPECT_EQ(console.count(QStringLiteral("MyLogPrinter Deleted Old Log: ") + docPath(QString::fromUtf8(c.name))),
              c.deleted ? 1 : 0);
  }
  EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("SIP_2024_01_01"))).isDir());
}

TEST_F(MyLogPrinterTest, CleanupRunsAtEveryTenThousandthLine) {
  MyLogPrinter& p = opened();
  const QString old = QStringLiteral("SIP_2024_03_01_08");
  const auto writeLines = [&](int n) {
    for (int i = 0; i < n; ++i) p.write(QStringLiteral("line"));
    p.flush();
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Planted after the log opened, so the clean-up at start cannot take it, and again in each
    // round because the first round deletes it.
    plant(old, 11 * 24h);
    writeLines(9'999);
    EXPECT_TRUE(QFile::exists(docPath(old)));
    writeLines(1);
    EXPECT_FALSE(QFile::exists(docPath(old)));
    EXPECT_EQ(consoleCount(QStringLiteral("APP_LOG Periodic cleanup and log rotation completed")), round);
    EXPECT_EQ(p.lineCount(), 0);
  }
  writeLines(1);
  EXPECT_EQ(p.lineCount(), 1);
  // Two rounds of 10,000 lines plus one: the clean-ups lose no line and add none of their own to
  // the file.
  EXPECT_EQ(fileLines(QStringLiteral("APP_2024_03_14_09")).size(), 20'001);
}

TEST_F(MyLogPrinterTest, RotationRestartsTheLineCount) {
  MyLogPrinter& p = opened();
  for (int i = 0; i < 9'000; ++i) p.write(QStringLiteral("day one"));
  jumpTo(2024, 3, 15, 8, 0);
  for (int i = 0; i < 1'500; ++i) p.write(QStringLiteral("day two"));
  p.flush();
  EXPECT_EQ(p.lineCount(), 1'500);
  EXPECT_EQ(consoleCount(QStringLiteral("Periodic cleanup")), 0);
}

TEST_F(MyLogPrinterTest, GetLogsByDateSelectsByModificationTime) {
  plant(QStringLiteral("APP_2024_03_01_08"), 11 * 24h);
  // Its name is as old as the other's, but it was modified an hour ago, after the cutoff of 24
  // hours, so it must not be listed.
  plant(QStringLiteral("APP_2024_03_02_08"), 1h);
  const auto before = core::DateTime::now().subtract(24h);
  EXPECT_EQ(MyLogPrinter::getLogsByDate(home.documents(), before), QStringList{docPath(QStringLiteral("APP_2024_03_01_08"))});
  EXPECT_TRUE(MyLogPrinter::getLogsByDate(home.documents() + QStringLiteral("/missing"), before).isEmpty());
  EXPECT_TRUE(MyLogPrinter::getLogsByDate(QString(), before).isEmpty());
}

TEST_F(MyLogPrinterTest, FileNameUsesTheLocalDateAndHour) {
  MyLogPrinter p(QStringLiteral("SIP"), QString());
  EXPECT_EQ(p.getFileName(QStringLiteral("SIP")), QStringLiteral("SIP_2024_03_14_09"));
  EXPECT_EQ(p.getFileName(QStringLiteral("APP"), core::DateTime::local(2025, 1, 2, 3, 4)), QStringLiteral("APP_2025_01_02_03"));
  // The same moment given in UTC must be turned back to local time. In a zone five hours behind
  // UTC it reads 04:59 on 1 January 2026, and using that unconverted would give APP_2026_01_01_04.
  EXPECT_EQ(p.getFileName(QStringLiteral("APP"), core::DateTime::local(2025, 12, 31, 23, 59).toUtc()),
            QStringLiteral("APP_2025_12_31_23"));
}

}  // namespace
