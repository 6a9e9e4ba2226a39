// Every test process runs in a home of its own: the APP log a test writes (and any
// settings or databases) land in a temporary folder, never in the real user's.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include "loggers/my_log_printer.h"

namespace {

TEST(TestHome, TheProcessWritesIntoATemporaryHome) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const QString realHome = QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath();
  const QString home = QDir(qEnvironmentVariable("HOME")).canonicalPath();
  EXPECT_NE(home, realHome);
  EXPECT_TRUE(home.startsWith(QDir(QDir::tempPath()).canonicalPath() + u'/')) << home.toStdString();
  for (const auto where : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                           QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                           QStandardPaths::CacheLocation, QStandardPaths::ConfigLocation,
                           QStandardPaths::RuntimeLocation}) {
    const QString folder = QStandardPaths::writableLocation(where);
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("HOME") + u'/')) << int(where) << " " << folder.toStdString();
  }
  EXPECT_TRUE(loggers::MyLogPrinter::documentsFolder().startsWith(qEnvironmentVariable("HOME") + u'/'));
}

}  // namespace
