// The seven-day export: which files are in range (to the microsecond), the archive as
// unzip and Python read it, what the real loggers still buffered, and the failures.
#include "features/logging/data/services/log_export_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "await_task.h"
#include "core/time/virtual_clock.h"
#include "log_test_files.h"
#include "loggers/app_logger.h"
#include "loggers/my_log_printer.h"

namespace logging {
namespace {

// Exercises the seven-day log export on a temporary folder tree, with a fixed present time so that
// file ages are exact. A test writes files with chosen modification times, runs the export with
// kNow, and then checks the returned message and opens the archive with outside tools. The last
// test instead goes through the asynchronous entry point, which is given no time, with real
// loggers writing into the same folder.
constexpr qint64 kNow = qint64(1'766'000'000) * 1'000'000 + 123'456;
// Seven days are 7 × 86,400 = 604,800 seconds, here in microseconds. Because kNow ends in 123,456
// microseconds, a cut-off rounded to whole seconds would not separate the two files that lie one
// microsecond apart at the edge.
constexpr qint64 kSevenDays = qint64(604'800) * 1'000'000;

class LogExportTest : public ::testing::Test {
 protected:
  LogExportTest() {
    // The folder functions read the members when they are called, so a test may assign downloads
    // after this constructor has run. With no fallback folders, Documents is the only source of
    // logs.
    folders.documents = [this] { return docs(); };
    folders.fallbacks = [] { return QStringList(); };
    folders.downloads = [this] { return downloads; };
    downloads = dir.filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    QDir().mkpath(docs());
  }
  QString docs() const { return dir.filePath(QStringLiteral("Documents")); }
  // Sorted, so that comparisons do not depend on the order in which the service lists the files.
  QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) out << QFileInfo(p).fileName();
    out.sort();
    return out;
  }
  QTemporaryDir dir;
  QString downloads;
  LogFolders folders;
};

TEST_F(LogExportTest, RangeIsSevenDaysToTheMicrosecondAndIncludesFilesBeingWritten) {
  // The modification time decides, not the hour in the name: SIP_2025_12_10_19 and
  // APP_2025_12_10_19 name the same hour, but only the one a microsecond younger is kept. The
  // lower limit is exclusive, and a time later than kNow still counts as in range.
  struct Case {
    const char* name;
    qint64 mtime;
    bool kept;
  } cases[] = {
      {"SIP_2025_12_10_19", kNow - kSevenDays, false},
      {"APP_2025_12_10_19", kNow - kSevenDays + 1, true},
      {"SIP_2025_12_10_20", kNow - kSevenDays + 1'000'000, true},
      {"APP_2025_12_17_19", kNow - 1, true},
      {"SIP_2025_12_17_20", kNow + 5'000'000, true},  // still being written
      {"APP_2025_12_01_00", kNow - 2 * kSevenDays, false},
      {"notes.txt", kNow - 60'000'000, false},
      {"sip_logs_20251217_100000.zip", kNow - 60'000'000, false},
      // Only the loggers' own names, whole: the user's files that merely hold one stay out.
      {"SIP_2025_12_16_10.log", kNow - 60'000'000, false},
      {"APP_2025_12_16_10 contract.pdf", kNow - 60'000'000, false},
      {"Scan APP_2025_12_16_10", kNow - 60'000'000, false},
      {"SIP_2025_12_16", kNow - 60'000'000, false},
      {".APP_2025_12_16_11", kNow - 60'000'000, false},
      {"app_2025_12_16_11", kNow - 60'000'000, false},
  };
  QStringList expected;
  for (const auto& c : cases) {
    kqtest::writeLog(docs(), QString::fromUtf8(c.name), QByteArray("line of ") + c.name + '\n', c.mtime);
    if (c.kept) expected << QString::fromUtf8(c.name);
  }
  // A link with a log's name, to a file outside or to a log beside it, is no log.
  const QString secret = kqtest::writeLog(dir.filePath(QStringLiteral("elsewhere")), QStringLiteral("id_rsa"),
                                          "PRIVATE KEY\n", kNow - 60'000'000);
  // The link's name fits the pattern and its target's time is in range, so only the check that it
  // is a link keeps it out.
  ASSERT_TRUE(QFile::link(secret, QDir(docs()).filePath(QStringLiteral("APP_2025_12_16_12"))));
  ASSERT_TRUE(QFile::link(QDir(docs()).filePath(QStringLiteral("APP_2025_12_17_19")),
                          QDir(docs()).filePath(QStringLiteral("SIP_2025_12_16_13"))));
  // A folder may also bear a log's name; it must not be listed or archived either.
  QDir(docs()).mkpath(QStringLiteral("SIP_2025_12_16_14"));
  expected.sort();
  LogExportService s(folders);
  EXPECT_EQ(names(s.filesInRange(kNow)), expected);

  const SevenDayExport out = s.exportSevenDays(kNow);
  ASSERT_TRUE(out.success) << out.message.toStdString();
  EXPECT_EQ(out.message, QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder."));
  const QString zip = QDir(downloads).filePath(QStringLiteral("logs_7_days.zip"));
  EXPECT_EQ(out.archivePath, std::optional<QString>(zip));
  // unzip -t reads each entry and compares its checksum, so exit code 0 means the archive is
  // intact for a reader other than our own.
  const auto t = kqtest::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
  EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
  QStringList entries;
  // An entry comes back as name|time|size; the part before the first bar is the name.
  for (const QString& e : kqtest::zipEntries(zip)) entries << e.section(u'|', 0, 0);
  entries.sort();
  EXPECT_EQ(entries, expected);
  // Printing the contents of all entries also catches a followed link, under whatever name it
  // might have been stored.
  const QString all = kqtest::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip}).output;
  EXPECT_FALSE(all.contains(QStringLiteral("PRIVATE KEY")));
}

// The logs are owner-only, and so is their archive, whatever the umask and whatever
// mode an earlier archive of that name had.
TEST_F(LogExportTest, TheArchiveIsOwnerOnly) {
  kqtest::writeLog(docs(), QStringLiteral("SIP_2025_12_17_00"), "x\n", kNow - 1'000'000);
  const QString zip = QDir(downloads).filePath(QStringLiteral("logs_7_days.zip"));
  // Under this umask a plainly created file would get 0666 & ~022 = 0644, so the 0600 below has to
  // come from the export itself.
  const mode_t before = ::umask(022);
  LogExportService s(folders);
  ASSERT_TRUE(s.exportSevenDays(kNow).success);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(zip).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::chmod(QFile::encodeName(zip).constData(), 0644);
  // The file now stands at 0644. Writing into it in place would keep that mode, so this run shows
  // that the mode is set again.
  ASSERT_TRUE(s.exportSevenDays(kNow).success);
  ASSERT_EQ(::stat(QFile::encodeName(zip).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::umask(before);
}

TEST_F(LogExportTest, NothingInRangeWritesNoArchive) {
  // Three times seven days puts the only log 21 days back, well outside the range.
  kqtest::writeLog(docs(), QStringLiteral("SIP_2025_11_01_00"), "old\n", kNow - 3 * kSevenDays);
  const QString zip = QDir(downloads).filePath(QStringLiteral("logs_7_days.zip"));
  const SevenDayExport out = LogExportService(folders).exportSevenDays(kNow);
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.message, QStringLiteral("No log files found for the last 7 days."));
  EXPECT_FALSE(QFileInfo::exists(zip));
}

// A session whose Downloads folder was never made: the export makes it, or writes to the
// home folder and says where; only with neither does it fail.
TEST_F(LogExportTest, AMissingDownloadsFolderIsMadeOrTheArchiveGoesHome) {
  kqtest::writeLog(docs(), QStringLiteral("SIP_2025_12_17_00"), "x\n", kNow - 1'000'000);
  const QString home = dir.filePath(QStringLiteral("home"));
  QDir().mkpath(home);
  // A file where the folder should be: Downloads cannot be made there.
  const QString blocked = dir.filePath(QStringLiteral("blocked"));
  // writeLog() serves here to make an ordinary file; creating blocked/Downloads then fails because
  // a part of the path is not a folder.
  kqtest::writeLog(dir.path(), QStringLiteral("blocked"), "not a folder\n", kNow);
  struct Case {
    const char* name;
    QString downloads, home;
    bool success;
    QString zip, message;
  } cases[] = {
      {"Downloads not made yet", dir.filePath(QStringLiteral("fresh/Downloads")), home, true,
       dir.filePath(QStringLiteral("fresh/Downloads/logs_7_days.zip")),
       QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder.")},
      {"no Downloads folder known", QString(), home, true, home + QStringLiteral("/logs_7_days.zip"),
       QStringLiteral("Logs for the last 7 days have been saved to ") + home + QStringLiteral("/logs_7_days.zip.")},
      {"Downloads cannot be made", blocked + QStringLiteral("/Downloads"), home, true,
       home + QStringLiteral("/logs_7_days.zip"),
       QStringLiteral("Logs for the last 7 days have been saved to ") + home + QStringLiteral("/logs_7_days.zip.")},
      {"neither", QString(), QString(), false, QString(),
       QStringLiteral("Failed to download logs: Exception: Could not find the Downloads directory.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An archive left by an earlier case would otherwise pass for the one this case should write.
    QFile::remove(home + QStringLiteral("/logs_7_days.zip"));
    downloads = c.downloads;
    // The capture copies the row's home, whereas the downloads function set up by the fixture
    // reads the member just assigned.
    folders.home = [h = c.home] { return h; };
    const SevenDayExport out = LogExportService(folders).exportSevenDays(kNow);
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.message, c.message);
    // A failed export has no archive to look into; its message has been compared already.
    if (!c.success) continue;
    EXPECT_EQ(out.archivePath, std::optional<QString>(c.zip));
    EXPECT_EQ(kqtest::zipEntries(c.zip).size(), 1);
  }
}

TEST_F(LogExportTest, SecondExportReplacesTheFirst) {
  kqtest::writeLog(docs(), QStringLiteral("SIP_2025_12_17_00"), "x\n", kNow - 1'000'000);
  LogExportService s(folders);
  ASSERT_TRUE(s.exportSevenDays(kNow).success);
  kqtest::writeLog(docs(), QStringLiteral("APP_2025_12_17_00"), "y\n", kNow - 1'000'000);
  ASSERT_TRUE(s.exportSevenDays(kNow).success);
  // Two entries show that the archive was built anew from both logs, and the folder listing that
  // no numbered copy or temporary file stays beside it.
  EXPECT_EQ(kqtest::zipEntries(QDir(downloads).filePath(QStringLiteral("logs_7_days.zip"))).size(), 2);
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList{QStringLiteral("logs_7_days.zip")});
}

TEST_F(LogExportTest, WhatTheLoggersStillHoldIsWrittenFirst) {
  const QString folder = docs();
  // Points the real loggers at the test's Documents folder, the one the service reads, for as long
  // as this object lives.
  loggers::MyLogPrinter::ScopedInstances printers([folder] { return folder; });
  app_logger::Log::d(QStringLiteral("ExportTest: a line just written"));
  LogExportService s(folders);
  // The line may still sit in the logger's buffer at this point, so finding it in the archive
  // proves that the export flushes before it collects files.
  const SevenDayExport out = kqtest::awaitTask(s.downloadSevenDaysLogs());
  ASSERT_TRUE(out.success) << out.message.toStdString();
  const auto body = kqtest::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), *out.archivePath});
  EXPECT_TRUE(body.output.contains(QStringLiteral("ExportTest: a line just written"))) << body.output.toStdString();
}

}  // namespace
}  // namespace logging
