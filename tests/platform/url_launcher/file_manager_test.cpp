/*
 * Checks how a path is handed to the file manager, with a small shell script in the program's
 * place. Each test calls openPathOnExplorer and then reads back the arguments that the script
 * wrote to a file in a temporary folder. The command to run is a setting shared by the whole
 * process, so it is set before each test and reset after it.
 */
#include "platform/url_launcher/file_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/url_launcher/launcher_log.h"
#include "wait_until.h"

namespace {

// A stand-in file manager that writes each argument it gets on a line of its own.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    script = dir.filePath("file-manager.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, and the output is appended, so the lines of
    // several calls add up in order. Exit code 3 stands for a file manager that reports an error
    // although it did its work.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + dir.filePath("args.txt").toUtf8() + "\"\nexit 3\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    // Only the program is replaced. The default arguments stay, so the tests see the argument list
    // that the real command would get.
    launcher::setFileManagerCommand({script, launcher::defaultFileManagerCommand().arguments});
  }
  void TearDown() override { launcher::setFileManagerCommand({}); }

  QStringList received() {
    QFile f(dir.filePath("args.txt"));
    // No file means the script never ran, which the empty path test relies on.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir dir;
  QString script;
};

TEST_F(FileManagerTest, PassesThePathAsOneWordWithoutAShell) {
  // Shell syntax in a file name must reach the program untouched.
  const QString folder = dir.filePath("calls; touch pwned $(touch pwned2) `id`");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/recording 1.mp3";
  // The file has to exist, so that the path can be told apart from a folder.
  QFile(file).open(QIODevice::WriteOnly);

  kqtest::run(launcher::openPathOnExplorer(file));  // the exit code 3 is ignored
  kqtest::run(launcher::openPathOnExplorer(folder));
  // A file is shown by opening the folder that holds it, so both calls pass the same word.
  EXPECT_EQ(received(), (QStringList{folder, folder}));
  EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned2")));
}

TEST_F(FileManagerTest, RelativePathsBecomeAbsolute) {
  // Passed on as it stands, this name would look like an option to the program. As an absolute
  // path it starts with a slash.
  kqtest::run(launcher::openPathOnExplorer("-rf"));
  const QStringList args = received();
  ASSERT_EQ(args.size(), 1);
  EXPECT_TRUE(QDir::isAbsolutePath(args.first())) << args.first().toStdString();
}

TEST_F(FileManagerTest, RefusesAnEmptyPath) {
  EXPECT_THROW(kqtest::run(launcher::openPathOnExplorer("")), std::invalid_argument);
  // A path of blanks counts as empty too, and both are refused before the program is started.
  EXPECT_THROW(kqtest::run(launcher::openPathOnExplorer("  ")), std::invalid_argument);
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(FileManagerTest, RaisesWhenTheProgramCannotStart) {
  QStringList log;
  launcher::setLogHook([&](const QString& m) { log.append(m); });
  // The folder opened below does exist, so the missing program is the only reason to fail.
  launcher::setFileManagerCommand({dir.filePath("no-such-program"), launcher::defaultFileManagerCommand().arguments});
  EXPECT_THROW(kqtest::run(launcher::openPathOnExplorer(dir.path())), std::runtime_error);
  // The hook refers to the local log, so it is taken out before that goes out of scope.
  launcher::setLogHook({});
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.first().startsWith("openPathOnExplorer: could not start"));
}

}  // namespace
