// Removing a deleted greeting's or preview's cached copy: exactly the audio player's
// entry for that link goes, never another recording whose name merely holds the link's
// last segment, with the console lines of each outcome.
#include "app/voicemail_page_wiring.h"
#include "cache/audio_cache.h"
#include "loggers/log_output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CacheRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    folder = home.filePath(QStringLiteral("audio_cache"));
    audio_cache::setFolderForTesting(folder);
  }
  void TearDown() override { audio_cache::setFolderForTesting(QString()); }
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mp3");
  }
  QTemporaryDir home;
  QString folder;
  QStringList lines;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { lines << l; }};
};

TEST_F(CacheRemoval, OnlyTheLinksOwnEntryIsDeleted) {
  const QString link = QStringLiteral("https://media.example.test/greetings/greeting.mp3?X-Signature=abc");
  EXPECT_FALSE(app::removeCachedCopy(QStringLiteral("VoicemailGreetingTab"), link));
  EXPECT_EQ(lines, QStringList{"VoicemailGreetingTab: Cache directory does not exist."});

  ASSERT_TRUE(QDir().mkpath(folder));
  // Listed first, and its name holds the link's last segment: the old rule's match.
  const QString other = QDir(folder).filePath(QStringLiteral("0000-other-greeting.mp3"));
  touch(other);
  lines.clear();
  EXPECT_FALSE(app::removeCachedCopy(QStringLiteral("VoicemailGreetingTab"), link));
  EXPECT_EQ(lines, QStringList{"VoicemailGreetingTab: File not found in cache."});
  EXPECT_TRUE(QFile::exists(other));

  const QString own = audio_cache::pathFor(QUrl(link));
  touch(own);
  lines.clear();
  EXPECT_TRUE(app::removeCachedCopy(QStringLiteral("AddEditVoicemailDropDetails"), link));
  EXPECT_EQ(lines, QStringList{"AddEditVoicemailDropDetails: File deleted which was found in cache: " + own});
  EXPECT_FALSE(QFile::exists(own));
  EXPECT_TRUE(QFile::exists(other)) << "another recording stays";
}

}  // namespace
