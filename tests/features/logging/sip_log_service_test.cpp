// Finding the newest APP and SIP log files (the name rules, the modification time over
// the name's date, the fallback folders) and the SIP log archive, checked by unzip,
// zipinfo and Python's zipfile.
#include "features/logging/data/services/sip_log_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "await_task.h"
#include "log_test_files.h"

namespace logging {
namespace {

// Writes small log files with chosen names and modification times into a temporary folder, then
// checks which one SipLogService picks and what its archive holds. Times are microseconds since
// the epoch, counted from kT, so adding 1'000'000 makes a file one second newer. The service
// reaches the folders through callbacks that read the fixture at each call, which lets a test
// change the Downloads path after the service is built. Archives are opened with outside tools,
// not with the service's own code.
constexpr qint64 kT = qint64(1'766'000'000) * 1'000'000;  // 2025-12-17

class SipLogServiceTest : public ::testing::Test {
 protected:
  SipLogServiceTest() {
    folders.documents = [this] { return docs(); };
    folders.fallbacks = [this] { return QStringList{dir.filePath(QStringLiteral("roaming")), dir.filePath(QStringLiteral("local"))}; };
    folders.downloads = [this] { return downloads; };
    downloads = dir.filePath(QStringLiteral("Downloads"));
    // Downloads must exist beforehand, since the service gives no archive when the folder is
    // missing.
    QDir().mkpath(downloads);
  }
  QString docs() const { return dir.filePath(QStringLiteral("Documents")); }
  // Declared before the paths taken from it; its destructor removes the files a test leaves.
  QTemporaryDir dir;
  QString downloads;
  LogFolders folders;
};

// The prefix is case-sensitive and must open the name, the year needs four digits and the month
// two. The hour may be missing and an ending such as .txt may follow.
TEST(SipLogNameTest, PrefixAndPattern) {
  struct Case {
    const char* name;
    bool app, sip;
  } cases[] = {
      {"APP_2026_12_18_09", true, false},  {"SIP_2026_12_18_09", false, true},   {"SIP_2026_12_18", false, true},
      {"SIP_2026_12_18_09.txt", false, true}, {"xSIP_2026_12_18_09", false, false}, {"sip_2026_12_18_09", false, false},
      {"SIP_26_12_18", false, false},      {"APP_2026_1_18", false, false},      {"SIP_logs_2026_12_18", false, false},
  };
  // Each name is tried as both kinds, so a rule that let an APP name pass as SIP would show.
  for (const auto& c : cases) {
    EXPECT_EQ(SipLogService::nameFits(LogKind::App, QString::fromUtf8(c.name)), c.app) << c.name;
    EXPECT_EQ(SipLogService::nameFits(LogKind::Sip, QString::fromUtf8(c.name)), c.sip) << c.name;
  }
  // Single digits are padded: 3:04:05 on 2 January becomes 20260102_030405.
  EXPECT_EQ(SipLogService::sipZipName(core::DateTime::local(2026, 1, 2, 3, 4, 5)), QStringLiteral("sip_logs_20260102_030405.zip"));
  EXPECT_EQ(SipLogService::sipZipName(core::DateTime::local(2026, 12, 31, 23, 59, 59)), QStringLiteral("sip_logs_20261231_235959.zip"));
}

TEST_F(SipLogServiceTest, NewerTimeWinsOverTheNamesDate) {
  kqtest::writeLog(docs(), QStringLiteral("APP_2026_12_18_09"), "today\n", kT);
  const QString yesterday = kqtest::writeLog(docs(), QStringLiteral("APP_2026_12_17_09"), "yesterday\n", kT + 1'000'000);
  // The newest file of the three, 9 s after kT, but the leading x keeps it out. The winner is the
  // file 1 s after kT, although its name carries the earlier day.
  kqtest::writeLog(docs(), QStringLiteral("xAPP_2030_01_01_00"), "not a log\n", kT + 9'000'000);
  SipLogService s(folders);
  EXPECT_EQ(kqtest::awaitTask(s.getLatestAppLogFile()), std::optional<QString>(yesterday));
}

TEST_F(SipLogServiceTest, FallbackFoldersOnlyWhenDocumentsHasNoneOfTheKind) {
  // The SIP file in the roaming folder is 5 s newer than this one and still loses, because one
  // match in Documents is enough to leave the fallbacks unused.
  const QString docSip = kqtest::writeLog(docs(), QStringLiteral("SIP_2026_12_17_09"), "d\n", kT);
  kqtest::writeLog(dir.filePath(QStringLiteral("roaming")), QStringLiteral("SIP_2026_12_18_09"), "newer\n", kT + 5'000'000);
  kqtest::writeLog(dir.filePath(QStringLiteral("roaming")), QStringLiteral("APP_2026_12_17_09"), "a\n", kT);
  // Documents has a SIP log but no APP log, so for APP the fallbacks are searched. The local
  // folder is listed second yet wins, being 1 s newer: the folders are compared with each other,
  // not taken in order.
  const QString localApp = kqtest::writeLog(dir.filePath(QStringLiteral("local")), QStringLiteral("APP_2026_12_18_09"), "b\n", kT + 1'000'000);
  SipLogService s(folders);
  EXPECT_EQ(kqtest::awaitTask(s.getLatestSipLogFile()), std::optional<QString>(docSip));
  EXPECT_EQ(kqtest::awaitTask(s.getLatestAppLogFile()), std::optional<QString>(localApp));

  // With an empty Documents path and a fallback that does not exist, the answer is no file rather
  // than an error.
  LogFolders none = folders;
  none.documents = [] { return QString(); };
  none.fallbacks = [] { return QStringList{QStringLiteral("/nonexistent/kestrelio-test")}; };
  EXPECT_EQ(kqtest::awaitTask(SipLogService(none).getLatestSipLogFile()), std::nullopt);
}

TEST_F(SipLogServiceTest, SipZipHoldsTheNewestLogWithItsTime) {
  kqtest::writeLog(docs(), QStringLiteral("SIP_2026_12_18_08"), "older\n", kT);
  // The arrow takes several bytes in UTF-8, so the entry size expected below is the byte count of
  // the array, not a number of characters.
  const QByteArray body = QByteArray("2026-12-18 09:00:00.000001,  → INVITE sip:600@example SIP/2.0\n").repeated(2000);
  // 2025-12-17 19:33:20 UTC; the entry carries it in local time, even seconds.
  kqtest::writeLog(docs(), QStringLiteral("SIP_2026_12_18_09"), body, kT + 60'000'000);
  SipLogService s(folders);
  const auto zip = kqtest::awaitTask(s.downloadSipLogsAsZip());
  ASSERT_TRUE(zip);
  EXPECT_TRUE(QFileInfo(*zip).fileName().startsWith(QStringLiteral("sip_logs_")));
  EXPECT_EQ(QFileInfo(*zip).absolutePath(), QFileInfo(downloads).absoluteFilePath());
  // unzip -t unpacks each entry and checks its CRC; exit code 0 means that no entry failed.
  const auto t = kqtest::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), *zip});
  EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
  // With -1 zipinfo prints bare entry names, one a line, so an exact match proves a single entry
  // with no folder in front.
  const auto info = kqtest::runTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), *zip});
  EXPECT_EQ(info.output.trimmed(), QStringLiteral("SIP_2026_12_18_09"));
  // kT is 19:33:20 UTC, so a file 60 s later has 19:34:20. ZIP keeps times in steps of two
  // seconds, and an even second survives that unchanged. Cutting to 19 characters drops the
  // fraction.
  const QString local = core::DateTime::fromMicrosecondsSinceEpoch(kT + 60'000'000).toIso8601String().left(19).replace(u'T', u' ');
  EXPECT_EQ(kqtest::zipEntries(*zip), QStringList{QStringLiteral("SIP_2026_12_18_09|%1|%2").arg(local).arg(body.size())});
}

TEST_F(SipLogServiceTest, SameSecondReplacesAndNoDownloadsGivesNone) {
  kqtest::writeLog(docs(), QStringLiteral("SIP_2026_12_18_08"), "first\n", kT);
  SipLogService s(folders);
  // A fixed time gives both archives the same name, so the second has to replace the first.
  const core::DateTime now = core::DateTime::local(2026, 12, 18, 9, 30, 0);
  const auto a = s.sipLogsZip(now);
  ASSERT_TRUE(a);
  kqtest::writeLog(docs(), QStringLiteral("SIP_2026_12_18_08"), "second, longer\n", kT);
  const auto b = s.sipLogsZip(now);
  EXPECT_EQ(a, b);
  // "second, longer" and its line break make 15 bytes, which shows that the archive holds the new
  // content and not the old 6 bytes.
  EXPECT_EQ(kqtest::zipEntries(*b).value(0).section(u'|', 2), QStringLiteral("15"));
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList{QStringLiteral("sip_logs_20261218_093000.zip")});

  downloads.clear();
  EXPECT_EQ(s.sipLogsZip(now), std::nullopt);
  // A Downloads folder that does not exist gives no archive, and the service must not create it.
  downloads = dir.filePath(QStringLiteral("missing/Downloads"));
  EXPECT_EQ(s.sipLogsZip(now), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(downloads));
}

}  // namespace
}  // namespace logging
