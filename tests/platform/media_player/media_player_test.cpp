/*
 * Drives a media player through its calls and listens to its signals: completion, play state,
 * length and errors. Opening and playing go on after the call returns, so the tests collect
 * signals in local variables and wait with kqtest::waitUntil until a condition holds or its time
 * runs out. An open that is refused outright is different: it returns false and has already told
 * its error. Most tests take their player from silentPlayer, while the one about terminal output
 * makes players with default options and catches the process's standard error. The shared items in
 * Sound supply the short and the long recording.
 */
#include "platform/media_player/kq_media_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/assets/asset_resolver.h"

#include "wait_until.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

using media::MediaPlayer;

// Packaged sounds open without any folder given; plain files open only when they lie in one of
// `folders`. EXPECT_NE records a failed creation but does not leave the calling test, so callers
// check the pointer with ASSERT_TRUE before they use it.
std::unique_ptr<MediaPlayer> silentPlayer(const QStringList& folders = {}) {
  auto player = KqMediaPlayer::createMediaPlayer({QStringLiteral("null"), folders, {}});
  EXPECT_NE(player, nullptr);
  return player;
}

// Played to its end, the item plays again from its start on the next play (a voicemail's
// second press of play).
TEST(MediaPlayer, PlaysAPackagedSoundToTheEndAndAgain) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  int completed = 0;
  // Keeps the whole sequence of changes rather than the last state, so a repeated or missing
  // signal shows up as a different list.
  QList<bool> playing;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  QObject::connect(player.get(), &MediaPlayer::playingChanged, [&](bool p) { playing.append(p); });
  ASSERT_TRUE(player->open(Sound::dingMedia()));
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed > 0; }));
  EXPECT_EQ(completed, 1);
  // True comes from open, which plays unless told otherwise, and false from reaching the end.
  EXPECT_EQ(playing, (QList<bool>{true, false}));
  EXPECT_FALSE(player->isPlaying());
  // There is no second open here: play alone has to bring the finished item back to its start.
  player->play();
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed == 2; })) << "the second play played nothing";
  EXPECT_EQ(playing, (QList<bool>{true, false, true, false}));
}

TEST(MediaPlayer, PausedOpenWaitsForPlay) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  ASSERT_TRUE(player->open(Sound::ringtoneMedia(), /*play=*/false));
  // The length becomes known some time after open returns. The seek below is computed from it, so
  // the test cannot go on with a length of zero.
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->durationMs() > 0; }));
  EXPECT_NEAR(static_cast<double>(player->durationMs()), 2800.0, 200.0);
  EXPECT_FALSE(player->isPlaying());
  // With a length of 2800 the target is 2500, and the wait below accepts any position from 2400
  // on, which leaves room for a seek that lands a little early.
  player->seek(player->durationMs() - 300);
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->positionMs() >= player->durationMs() - 400; }));
  player->play();
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed > 0; }));
  // A seek after the end opens the item again there, paused.
  player->seek(2000);
  // The upper bound matters as much as the lower one: the old position at the end, about 2800,
  // must not pass for the result of the seek.
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->positionMs() >= 1900 && player->positionMs() < 2500; }))
      << player->positionMs();
  EXPECT_FALSE(player->isPlaying()) << "a seek after the end waits for play";
  player->play();
  // The second completion shows that the reopened item is a full one: it runs its last 800 ms or
  // so and ends like the first.
  ASSERT_TRUE(kqtest::waitUntil([&] { return completed == 2; }));
}

// The list keeps each length that is told, so its size shows how often the signal came and its
// order shows which item it belonged to.
TEST(MediaPlayer, TellsEachOpenedItemsFirstKnownLengthOnce) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  QList<qint64> known;
  QObject::connect(player.get(), &MediaPlayer::durationKnown, [&](qint64 ms) { known.append(ms); });
  ASSERT_TRUE(player->open(Sound::ringtoneMedia(), /*play=*/false));
  ASSERT_TRUE(kqtest::waitUntil([&] { return !known.isEmpty(); }));
  player->play();
  // The condition never holds, so this simply lets the player run for 300 ms, time in which a
  // wrong second signal would arrive.
  kqtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_EQ(known.size(), 1) << "playing on tells no second length";
  EXPECT_NEAR(static_cast<double>(known[0]), 2800.0, 200.0);
  // The same player takes the next item without a stop in between, so what it remembers about
  // having told a length has to start afresh with each open.
  ASSERT_TRUE(player->open(Sound::dingMedia(), /*play=*/false));
  ASSERT_TRUE(kqtest::waitUntil([&] { return known.size() == 2; }));
  EXPECT_LT(known[1], known[0]) << "the next item's own length";
}

// The path is allowed and the file exists, so open accepts it. That the content is no sound is
// found out later and comes through errorOccurred, not through the return value.
TEST(MediaPlayer, ReportsAFileThatCannotBePlayed) {
  QTemporaryDir dir;
  // The folder has to be listed here: otherwise open would refuse the file for its place, and the
  // test would never get to the unreadable content.
  auto player = silentPlayer({dir.path()});
  ASSERT_TRUE(player);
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
  // A failure must not look like a finished item as well: a listener that moves on at completed
  // would take the broken file for played.
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(player->isPlaying());
}

// The second address starts inside the assets folder and climbs out of it with "..", so it must be
// refused even if such a file exists. Both refusals come back directly from open.
TEST(MediaPlayer, RefusesAnAssetThatIsNotPackaged) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  EXPECT_FALSE(player->open(Media{QStringLiteral("asset:///assets/audio/missing.mp3")}));
  EXPECT_FALSE(player->open(Media{QStringLiteral("asset:///assets/../CMakeLists.txt")}));
}

// Takes one player through a table of addresses. A refused one makes open return false with
// exactly one error, already told when open returns, so no waiting is needed inside the loop.
TEST(MediaPlayer, PlaysOnlyHttpsAndTheApplicationsOwnFiles) {
  QTemporaryDir own;
  QTemporaryDir elsewhere;
  // Both copies are made from a real packaged sound, so a refusal of the foreign one can only come
  // from where it lies, not from what it holds.
  const QString ding = *resources::AssetResolver::resolve(Sound::dingMedia().uri);
  const QString mine = own.filePath("voicemail.mp3");
  const QString foreign = elsewhere.filePath("voicemail.mp3");
  ASSERT_TRUE(QFile::copy(ding, mine));
  ASSERT_TRUE(QFile::copy(ding, foreign));
  // A link inside our folder that points out of it is a file elsewhere.
  ASSERT_TRUE(QFile::link(foreign, own.filePath("link.mp3")));
  auto player = silentPlayer({own.path()});
  ASSERT_TRUE(player);
  QStringList errors;
  QObject::connect(player.get(), &MediaPlayer::errorOccurred, [&](const QString& e) { errors << e; });

  struct Case {
    QString uri;
    const char* error;  // the start of the message, or null when it is played
  };
  // The scheme is judged first: anything but https or a local file gets the longer message, and so
  // does a file URL that names a remote host. Local files outside the folder get the shorter one.
  // The row with "/../" begins with the allowed folder as text yet leads to the foreign copy, so
  // comparing the start of the path would not be enough; the path has to be resolved first.
  const Case cases[] = {
      {"http://127.0.0.1:1/voicemail.mp3", "only https URLs and the application's own files are played"},
      {"ftp://example.com/a.mp3", "only https URLs and the application's own files are played"},
      {"rtmp://example.com/live", "only https URLs and the application's own files are played"},
      {"ytdl://example.com/watch", "only https URLs and the application's own files are played"},
      {"av://lavfi:sine", "only https URLs and the application's own files are played"},
      {"file://remote.host/share/a.mp3", "only https URLs and the application's own files are played"},
      {foreign, "only the application's own files are played"},
      {QUrl::fromLocalFile(foreign).toString(), "only the application's own files are played"},
      {own.filePath("link.mp3"), "only the application's own files are played"},
      {own.path() + "/../" + QFileInfo(elsewhere.path()).fileName() + "/voicemail.mp3",
       "only the application's own files are played"},
      {own.filePath("missing.mp3"), "no such file"},
      {mine, nullptr},
      {QUrl::fromLocalFile(mine).toString(), nullptr},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so that the size check below counts this row's messages alone.
    errors.clear();
    const bool opened = player->open(Media{c.uri}, /*play=*/false);
    EXPECT_EQ(opened, c.error == nullptr) << c.uri.toStdString();
    if (c.error) {
      // Has to be an ASSERT, since the next line reads the first entry.
      ASSERT_EQ(errors.size(), 1) << c.uri.toStdString();
      EXPECT_TRUE(errors[0].startsWith(QLatin1String(c.error))) << errors[0].toStdString();
    }
  }
  // An https URL is handed to the library (which then fails to reach it).
  EXPECT_TRUE(media::refusalOf("https://127.0.0.1:1/voicemail.mp3", {}).isEmpty());
  // The right scheme is not enough: this address has no host.
  EXPECT_FALSE(media::refusalOf("https:///voicemail.mp3", {}).isEmpty());
  // Longer links reach the server cut short: they are not handed over.
  const QString link = QStringLiteral("https://127.0.0.1:1/voicemail.mp3?q=");
  // The fixed part has 36 characters, so 4059 more make 4095, the longest accepted length. One
  // more makes 4096 and is refused.
  EXPECT_TRUE(media::refusalOf(link + QString(4095 - link.size(), u'a'), {}).isEmpty());
  EXPECT_FALSE(media::refusalOf(link + QString(4096 - link.size(), u'a'), {}).isEmpty());
  // After the refusals the same player must still open and finish an ordinary file.
  ASSERT_TRUE(player->open(Media{mine}));
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  EXPECT_TRUE(kqtest::waitUntil([&] { return completed > 0; }));
}

TEST(MediaPlayer, VolumeDevicesAndLooping) {
  auto player = silentPlayer();
  ASSERT_TRUE(player);
  player->setVolume(35);
  EXPECT_DOUBLE_EQ(player->volume(), 35);
  player->setVolume(250);
  // Values above 100 are cut to 100, not refused: 250 reads back as 100.
  EXPECT_DOUBLE_EQ(player->volume(), 100);

  const auto devices = player->audioDevices();
  ASSERT_FALSE(devices.isEmpty());
  // The list starts with the automatic choice, which is why the test can select its first entry
  // without knowing the machine's hardware.
  EXPECT_EQ(devices.first().name, QStringLiteral("auto"));
  EXPECT_TRUE(player->setAudioDevice(devices.first().name));
  EXPECT_EQ(player->audioDevice(), devices.first().name);

  // A looping item never completes: after running past its end it still plays.
  int completed = 0;
  QObject::connect(player.get(), &MediaPlayer::completed, [&] { ++completed; });
  player->setLooping(true);
  ASSERT_TRUE(player->open(Sound::dingMedia()));
  ASSERT_TRUE(kqtest::waitUntil([&] { return player->isPlaying(); }));
  // When looping works this takes the full 900 ms and returns false. A completion would end the
  // wait early and fail the check.
  EXPECT_FALSE(kqtest::waitUntil([&] { return completed > 0; }, std::chrono::milliseconds(900)));
  EXPECT_TRUE(player->isPlaying());
  player->stop();
  // Read with no wait in between: stop has to show in isPlaying as soon as it returns.
  EXPECT_FALSE(player->isPlaying());
}

// Everything written on standard error (the C library's, not Qt's) while `run` runs.
std::string standardErrorOf(const std::function<void()>& run) {
  // Text still buffered from before belongs on the real standard error, so it is flushed before
  // the switch. The flush after `run` does the same for the file, before the descriptor is put
  // back.
  std::fflush(stderr);
  QTemporaryDir dir;
  const QByteArray path = dir.filePath(QStringLiteral("stderr")).toLocal8Bit();
  // The switch is made on descriptor 2 itself, so it also catches libraries that write there
  // without going through this program's streams. `saved` keeps the original open until it is
  // restored.
  const int saved = ::dup(2);
  const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  run();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  QFile f(QString::fromLocal8Bit(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}

// Without a PipeWire server (a PulseAudio desktop, this machine) the player's look at
// PipeWire's outputs leaves nothing on the terminal: no "can't load default config
// client.conf" for every sound.
TEST(MediaPlayer, MakingPlayersPrintsNothingOfAnAbsentPipeWire) {
  const std::string printed = standardErrorOf([] {
    // Two rounds, so that a message printed for every new player and one printed only for the
    // first are both caught. A failed ASSERT in here leaves the lambda, not the test, and the
    // captured text is still checked.
    for (int i = 0; i < 2; ++i) {
      auto player = KqMediaPlayer::createMediaPlayer({});
      ASSERT_TRUE(player);
      // Its device list and a sound, as the program's players do.
      EXPECT_FALSE(player->audioDevices().isEmpty());
      ASSERT_TRUE(player->open(Sound::dingMedia()));
      QElapsedTimer playing;
      playing.start();
      while (playing.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  });
  // Looks for this one source of messages, so other text on standard error does not fail the test;
  // it is shown if the check fails.
  EXPECT_EQ(printed.find("pw.conf"), std::string::npos) << printed;
}

// Compares addresses, not values: two calls must give the very same object, not two equal ones.
TEST(Sound, EachSoundIsOneSharedItem) {
  EXPECT_EQ(&Sound::ringtoneMedia(), &Sound::ringtoneMedia());
  EXPECT_EQ(Sound::dingMedia().uri, QStringLiteral("asset:///assets/audio/ding.mp3"));
  EXPECT_EQ(Sound::ringtoneMedia().uri, QStringLiteral("asset:///assets/audio/ringtone.mp3"));
}

}  // namespace
