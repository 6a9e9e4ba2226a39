#include "platform/media_player/kq_media_player.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "wait_until.h"

namespace {

using media::MediaPlayer;

std::unique_ptr<MediaPlayer> silentPlayer() {
  auto player = KqMediaPlayer::createMediaPlayer({QStringLiteral("null")});
  EXPECT_NE(player, nullptr);
  return player;
}

TEST(MediaPlayer, PlaysAPackagedSoundToTheEnd) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  int completed = 0;
  QList<bool> playing;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  QObject::connect(player.get(), &MediaPlayer::playingChanged, [&](bool p) { playing.append(p); });
  ASSERT_TRUE(player->open(Sound::dingMedia()));
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed > 0; }));
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(playing, (QList<bool>{true, false}));
  EXPECT_FALSE(player->isPlaying());
}

TEST(MediaPlayer, PausedOpenWaitsForPlay) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  ASSERT_TRUE(player->open(Sound::ringtoneMedia(), /*play=*/false));
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->durationMs() > 0; }));
  EXPECT_NEAR(static_cast<double>(player->durationMs()), 2800.0, 200.0);
  EXPECT_FALSE(player->isPlaying());
  player->seek(player->durationMs() - 300);
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->positionMs() >= player->durationMs() - 400; }));
  player->play();
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed > 0; }));
}

TEST(MediaPlayer, ReportsAFileThatCannotBePlayed) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  QTemporaryDir dir;
  const QString bogus = dir.filePath("not-audio.mp3");
  QFile f(bogus);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is not a sound");
  f.close();
  QString error;
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::errorOccurred, [&](const QString& e) { error = e; });
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  ASSERT_TRUE(player->open(Media{bogus}));
  ASSERT_TRUE(kqtest::waitUntil([&] { return !error.isEmpty(); }));
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(player->isPlaying());
}

TEST(MediaPlayer, RefusesAnAssetThatIsNotPackaged) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  EXPECT_FALSE(player->open(Media{QStringLiteral("asset:///assets/audio/missing.mp3")}));
  EXPECT_FALSE(player->open(Media{QStringLiteral("asset:///assets/../CMakeLists.txt")}));
}

TEST(MediaPlayer, VolumeDevicesAndLooping) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  player->setVolume(35);
  EXPECT_DOUBLE_EQ(player->volume(), 35);
  player->setVolume(250);
  EXPECT_DOUBLE_EQ(player->volume(), 100);

  const auto devices = player->audioDevices();
  ASSERT_FALSE(devices.isEmpty());
  EXPECT_EQ(devices.first().name, QStringLiteral("auto"));
  EXPECT_TRUE(player->setAudioDevice(devices.first().name));
  EXPECT_EQ(player->audioDevice(), devices.first().name);

  // A looping item never completes: after running past its end it still plays.
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  player->setLooping(true);
  ASSERT_TRUE(player->open(Sound::dingMedia()));
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->isPlaying(); }));
  EXPECT_FALSE(kqtest::waitUntil([&] { return completed > 0; }, std::chrono::milliseconds(900)));
  EXPECT_TRUE(player->isPlaying());
  player->stop();
  EXPECT_FALSE(player->isPlaying());
}

TEST(Sound, EachSoundIsOneSharedItem) {
  EXPECT_EQ(&Sound::ringtoneMedia(), &Sound::ringtoneMedia());
  EXPECT_EQ(Sound::dingMedia().uri, QStringLiteral("asset:///assets/audio/ding.mp3"));
  EXPECT_EQ(Sound::ringtoneMedia().uri, QStringLiteral("asset:///assets/audio/ringtone.mp3"));
}

}  // namespace
