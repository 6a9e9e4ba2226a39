// Owner-only folders and files: made or narrowed to the owner alone; a link in a
// folder's place, or a folder of another user's, is refused.
#include "utils/owner_only_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Because lstat reads a link itself and not its target, a link's own mode would show here. The
// mask keeps the permission, set-id and sticky bits and drops the file type. A failed lstat gives
// 0, which can match neither 0700 nor 0600.
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(OwnerOnlyFiles, FoldersAndFilesAreTheOwnersAlone) {
  QTemporaryDir dir;
  const QString made = dir.filePath(QStringLiteral("a/b/new"));
  EXPECT_TRUE(utils::ownerOnlyFolder(made));
  EXPECT_EQ(modeOf(made), 0700u);

  const QString open = dir.filePath(QStringLiteral("open"));
  // The umask narrows the mode given to mkdir, for example 0777 to 0755 under 022, so a chmod
  // follows to open the folder fully.
  ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0777), 0);
  ::chmod(QFile::encodeName(open).constData(), 0777);
  EXPECT_TRUE(utils::ownerOnlyFolder(open));
  EXPECT_EQ(modeOf(open), 0700u);

  const QString link = dir.filePath(QStringLiteral("link"));
  // The target has just been accepted, so the refusal can only come from the link.
  ASSERT_TRUE(QFile::link(open, link));
  EXPECT_FALSE(utils::ownerOnlyFolder(link));
  EXPECT_FALSE(utils::ownerOnlyFolder(QString()));

  // Giving a folder to another user normally needs root, so other runs leave this part out.
  if (::geteuid() == 0) {
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    EXPECT_FALSE(utils::ownerOnlyFolder(theirs));
  }

  const QString file = QDir(open).filePath(QStringLiteral("f"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ::chmod(QFile::encodeName(file).constData(), 0664);
  EXPECT_TRUE(utils::ownerOnlyFile(file));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_FALSE(utils::ownerOnlyFile(dir.filePath(QStringLiteral("missing"))));
}

}  // namespace
