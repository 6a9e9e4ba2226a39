// The player row's state holder: which reports change what in which status, the save
// into Downloads, and the names a saved file may take.

#include "components/audio_player/bloc/audio_player_bloc.h"
#include "services/downloads/file_download.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <variant>

using namespace audio_player;
using namespace std::chrono_literals;

namespace {

using Event = std::variant<AudioLoadRequested, AudioLoadCompleted, AudioLoadError, AudioPlayPausePressed, AudioSeekRequested,
                           AudioSpeedChanged, AudioStopped, AudioPositionChanged, AudioDurationChanged, AudioResetEvent,
                           RefreshAudioPlayerEvent, AudioDownloadCompleted>;

// Builds a starting or expected state for the tables. The length is fixed at 30 s because feed()
// reports a length before the event under test, and that event must leave it alone unless it is a
// reset.
AudioPlayerState with(AudioStatus status, bool playing = false, std::chrono::milliseconds at = 0ms, double speed = 1.0) {
  AudioPlayerState s;
  s.status = status;
  s.isPlaying = playing;
  s.position = at;
  s.playbackSpeed = speed;
  s.duration = 30s;
  return s;
}

// The order matters: the status comes first, because speed, seek and play are ignored until the
// recording is loaded. Speed, position and playing are replayed for the loaded status only, so a
// starting state that has them in another status cannot be reached here and fails the set-up check
// in the caller.
void feed(AudioPlayerBloc& b, const AudioPlayerState& from) {
  // Walks the holder to `from` through its own events.
  if (from.status == AudioStatus::loading) b.add(AudioLoadRequested{});
  if (from.status == AudioStatus::loaded) b.add(AudioLoadCompleted{});
  if (from.status == AudioStatus::error) b.add(AudioLoadError{});
  // Sent for the initial status too, where no load event goes out, since a length is accepted in
  // any status.
  b.add(AudioDurationChanged{from.duration});
  if (from.status == AudioStatus::loaded) {
    // A fresh holder already has speed 1.0 and position 0, so those values need no event.
    if (from.playbackSpeed != 1.0) b.add(AudioSpeedChanged{from.playbackSpeed});
    if (from.position.count()) b.add(AudioSeekRequested{from.position});
    // The event toggles, so it is sent once and only when the target state is playing; a second
    // one would pause again.
    if (from.isPlaying) b.add(AudioPlayPausePressed{});
  }
}

// Each row puts a new holder into `from`, adds one event and compares the whole state with `to`.
// Because whole states are compared, a row also fails when the event touches a field it should
// leave alone, for example when a seek starts playback.
TEST(AudioPlayerBlocTransitions, EachReportChangesWhatItMayInTheStatusItCameIn) {
  struct Case {
    const char* what;
    AudioPlayerState from;
    Event event;
    AudioPlayerState to;
  };
  const AudioPlayerState initial;
  // The expected loading state has a length of 30 s, so the state before it needs the same one;
  // asking for a load keeps the length.
  AudioPlayerState initialWithLength = initial;
  initialWithLength.duration = 30s;
  const Case cases[] = {
      {"load asked", initialWithLength, AudioLoadRequested{"u", ""}, with(AudioStatus::loading)},
      {"load failed", with(AudioStatus::loading), AudioLoadError{"u", ""}, with(AudioStatus::error)},
      {"load done", with(AudioStatus::loading), AudioLoadCompleted{"u", "/c"}, with(AudioStatus::loaded)},
      {"play when loaded", with(AudioStatus::loaded), AudioPlayPausePressed{}, with(AudioStatus::loaded, true)},
      {"pause when playing", with(AudioStatus::loaded, true), AudioPlayPausePressed{}, with(AudioStatus::loaded, false)},
      {"play while loading: nothing", with(AudioStatus::loading), AudioPlayPausePressed{}, with(AudioStatus::loading)},
      {"play after an error: nothing", with(AudioStatus::error), AudioPlayPausePressed{}, with(AudioStatus::error)},
      {"seek when loaded", with(AudioStatus::loaded), AudioSeekRequested{12s}, with(AudioStatus::loaded, false, 12s)},
      {"seek while loading: nothing", with(AudioStatus::loading), AudioSeekRequested{12s}, with(AudioStatus::loading)},
      {"speed when loaded", with(AudioStatus::loaded), AudioSpeedChanged{1.5}, with(AudioStatus::loaded, false, 0ms, 1.5)},
      {"speed while loading: nothing", with(AudioStatus::loading), AudioSpeedChanged{2.0}, with(AudioStatus::loading)},
      {"end of media", with(AudioStatus::loaded, true, 20s), AudioStopped{}, with(AudioStatus::loaded, false, 0ms)},
      {"position in any status", with(AudioStatus::loading), AudioPositionChanged{3s}, with(AudioStatus::loading, false, 3s)},
      {"position after an error", with(AudioStatus::error), AudioPositionChanged{4s}, with(AudioStatus::error, false, 4s)},
      {"device switched", with(AudioStatus::error), RefreshAudioPlayerEvent{}, with(AudioStatus::loaded)},
      {"reset", with(AudioStatus::loaded, true, 9s, 2.0), AudioResetEvent{}, initial},
  };
  for (const Case& c : cases) {
    // Empty ports are enough, as no row starts a download. A new holder for each row keeps one
    // row's state out of the next.
    AudioPlayerBloc b(AudioPlayerBlocPorts{});
    feed(b, c.from);
    // A wrong starting state would make the comparison below meaningless, so the test stops here
    // instead of reporting a misleading transition.
    ASSERT_EQ(b.state(), c.from) << c.what << ": set-up";
    // The variant lets one table hold different event types; visit hands the contained event to
    // add() with its real type.
    std::visit([&](const auto& e) { b.add(e); }, c.event);
    EXPECT_EQ(b.state(), c.to) << c.what;
  }
  AudioPlayerBloc b(AudioPlayerBlocPorts{});
  b.add(AudioDurationChanged{42s});
  EXPECT_EQ(b.state().duration, 42s) << "a length is taken in any status";
}

// Runs three saves against a fake download port: one that succeeds, one that throws and one
// without a folder. The port records what it was asked for, so both the request and the resulting
// state can be checked.
TEST(AudioPlayerBlocDownload, SavesAsTheNameWithWavInDownloadsAndResetClearsIt) {
  std::vector<std::tuple<QUrl, QString, QString>> asked;
  // Captured by reference in the port below, so flipping it later changes the outcome of the next
  // download without building a new holder.
  bool fail = false;
  AudioPlayerBlocPorts p;
  p.downloadsFolder = []() -> std::optional<QString> { return QStringLiteral("/home/u/Downloads"); };
  // The parameters are taken by value, so they live in the coroutine's own frame. There is no
  // co_await inside, so once started it runs straight to its return or throw.
  p.download = [&](QUrl url, QString folder, QString name) -> QCoro::Task<QString> {
    asked.emplace_back(url, folder, name);
    // An exception thrown in the coroutine is kept in the task and surfaces where the task is
    // awaited, which is how a failed transfer reaches the holder.
    if (fail) throw downloads::DownloadFailed("Failed to download file", 404);
    co_return folder + u'/' + name;
  };
  AudioPlayerBloc b(p);
  std::vector<DownloadStatus> seen;
  b.listen(&b, [&](const AudioPlayerState& s) { seen.push_back(s.downloadStatus); });
  // Puts playback into the loaded status, which lets the failing save further down show that it
  // leaves this status untouched.
  b.add(AudioLoadCompleted{});
  b.add(AudioDownloadStarted{QStringLiteral("https://rec.test/c1"), QStringLiteral("call-1")});
  // Lets work that is waiting in the event loop finish before the state is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(asked.size(), 1u);
  // The event carries "call-1"; the holder adds the extension before it asks the port.
  EXPECT_EQ(std::get<2>(asked[0]), QStringLiteral("call-1.wav"));
  EXPECT_EQ(b.state().downloadStatus, DownloadStatus::completed);
  EXPECT_EQ(b.state().filePath, QStringLiteral("/home/u/Downloads/call-1.wav"));
  EXPECT_EQ(b.state().directory, QStringLiteral("/home/u/Downloads"));

  b.add(AudioResetEvent{});
  // Comparing with a default-constructed state covers every field that takes part in the
  // comparison, including the length.
  EXPECT_EQ(b.state(), AudioPlayerState{}) << "file, folder, download and playback all cleared";

  fail = true;
  b.add(AudioLoadCompleted{});
  b.add(AudioDownloadStarted{QStringLiteral("https://rec.test/c2"), QStringLiteral("call-2")});
  QCoreApplication::processEvents();
  EXPECT_EQ(b.state().downloadStatus, DownloadStatus::error);
  EXPECT_EQ(b.state().status, AudioStatus::loaded) << "a failed save leaves playback alone";
  // The reset above removed the path of the first save, so a value here could only come from the
  // failed one.
  EXPECT_FALSE(b.state().filePath.has_value());

  AudioPlayerBlocPorts none = p;
  none.downloadsFolder = [] { return std::optional<QString>(); };
  AudioPlayerBloc c(none);
  c.add(AudioDownloadStarted{QStringLiteral("https://rec.test/c3"), QStringLiteral("call-3")});
  QCoreApplication::processEvents();
  EXPECT_EQ(c.state().downloadStatus, DownloadStatus::error) << "no Downloads folder";
}

// Separators, colons and control characters become underscores and leading dots are dropped:
// "../../etc/passwd" turns into "_.._etc_passwd". The inner ".." may stay, as without separators
// it is no longer a path segment. A name with nothing left, such as "...", becomes the fallback
// given as the second argument.
TEST(DownloadNames, StayOnePlainNameInTheFolder) {
  struct Case {
    QString in;
    QString out;
  };
  // 154 characters in all. The cut is taken from the stem so that the extension survives: 96
  // letters plus the four of ".wav" make 100.
  const QString longName = QString(150, u'a') + QStringLiteral(".wav");
  const Case cases[] = {
      {QStringLiteral("call-1.wav"), QStringLiteral("call-1.wav")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
      {QStringLiteral("..\\..\\boot.ini"), QStringLiteral("_.._boot.ini")},
      {QStringLiteral(".hidden.wav"), QStringLiteral("hidden.wav")},
      {QStringLiteral("..."), QStringLiteral("voicemail")},
      {QString(), QStringLiteral("voicemail")},
      {QStringLiteral("a\nb\x01.wav"), QStringLiteral("a_b_.wav")},
      {QStringLiteral("c:x.wav"), QStringLiteral("c_x.wav")},
      {longName, QString(96, u'a') + QStringLiteral(".wav")},
  };
  for (const Case& c : cases) EXPECT_EQ(downloads::safeFileName(c.in, QStringLiteral("voicemail")), c.out) << c.in.toStdString();
  EXPECT_EQ(downloads::safeFileName(longName, QStringLiteral("voicemail")).size(), 100);
}

TEST(DownloadLinks, OnlyHttpsWithAHostIsFetched) {
  for (const char* bad : {"", "http://h/a.wav", "file:///etc/passwd", "javascript:alert(1)", "https:///a.wav", "ftp://h/a"})
    EXPECT_FALSE(downloads::refusalOf(QUrl(QString::fromLatin1(bad))).isEmpty()) << bad;
  EXPECT_TRUE(downloads::refusalOf(QUrl(QStringLiteral("https://h.test/a.wav?sig=1"))).isEmpty());
}

}  // namespace

#include "cache/audio_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Cached files are found by a name derived from the URL. The test writes files straight to the
// paths the cache computes, so no download is involved.
TEST(AudioCache, FindsAUrlByItsOwnFileOnly) {
  QTemporaryDir dir;
  // The folder is shared by the cache's free functions, so it must point at the temporary
  // directory before any of them is called.
  audio_cache::setFolderForTesting(dir.path());
  const QUrl one(QStringLiteral("https://media.test/v/1.wav?X-Sig=abc"));
  // Ends in "1.wav" just like the other link, so a lookup that matched on the end of the name
  // would confuse the two.
  const QUrl eleven(QStringLiteral("https://media.test/v/x_11.wav"));
  // The SHA-256 of the link up to its path, in hex (64 characters), followed by the extension. A
  // link that is signed again differs only in its query and so keeps its file.
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash("https://media.test/v/1.wav", QCryptographicHash::Sha256).toHex()) +
      QStringLiteral(".wav");
  EXPECT_EQ(audio_cache::fileNameFor(one), expected) << "query and fragment are not part of the name";
  EXPECT_EQ(audio_cache::fileNameFor(QUrl(QStringLiteral("https://media.test/v/1.wav#t=3"))), expected);
  EXPECT_EQ(audio_cache::fileNameFor(QUrl(QStringLiteral("https://media.test/"))), QString()) << "no path segment";
  // %2A is an asterisk. Neither it, the hyphen nor the capitals may reach the file name's
  // extension.
  EXPECT_TRUE(audio_cache::fileNameFor(QUrl(QStringLiteral("https://m.test/a.W-A%2AV"))).endsWith(QStringLiteral(".wav")));

  // ASSERT_TRUE returns from the enclosing function, here only the lambda, and it compiles because
  // the lambda returns void. The file is flushed and closed when `f` goes out of scope.
  auto put = [&](const QUrl& u) {
    QFile f(audio_cache::pathFor(u));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes are no playable recording, but they are enough here because the lookup does not
    // require a complete one.
    f.write("RIFF");
  };
  put(eleven);
  EXPECT_FALSE(audio_cache::lookUp(one)) << "x_11.wav is not 1.wav";
  put(one);
  EXPECT_EQ(audio_cache::lookUp(QUrl(QStringLiteral("https://media.test/v/1.wav?X-Sig=new"))),
            QFileInfo(audio_cache::pathFor(one)).absoluteFilePath())
      << "a link signed anew finds the same file";
  // With a link, remove() deletes that link's file alone; without an argument, as further down, it
  // empties the cache.
  EXPECT_TRUE(audio_cache::remove(one));
  EXPECT_FALSE(audio_cache::lookUp(one));
  EXPECT_TRUE(audio_cache::lookUp(eleven));
  EXPECT_TRUE(audio_cache::remove());
  EXPECT_FALSE(audio_cache::lookUp(eleven));
  // Takes the override back before `dir` deletes its directory at the end of the scope; otherwise
  // later tests in this process would be left with a path that no longer exists.
  audio_cache::setFolderForTesting({});
}

}  // namespace

#include "components/audio_player/widgets/audio_player.h"

namespace {

// Feeds deviceChange() pairs of device lists, the known one and the current one, and checks which
// device takes the output. Each result also carries the lists to pass in at the next change, which
// the last steps use.
TEST(AudioPlayerDevices, PluggedDevicesTakeTheOutputButNotTeamsAndUnpluggingFallsBackToTheSecond) {
  const AudioOutputDevice automatic{QStringLiteral("auto"), QStringLiteral("Autoselect device")};
  const AudioOutputDevice speakers{QStringLiteral("pulse/speakers"), QStringLiteral("Built-in Audio Analog Stereo")};
  const AudioOutputDevice headset{QStringLiteral("pulse/headset"), QStringLiteral("Jabra Evolve2 Headset")};
  const AudioOutputDevice dock{QStringLiteral("pulse/dock"), QStringLiteral("USB Dock Audio")};
  const AudioOutputDevice teams{QStringLiteral("pulse/teams"), QStringLiteral("Microsoft TEAMS Audio")};
  const AudioOutputDevice caDefault{QStringLiteral("pulse/ca"), QStringLiteral("CADefaultDeviceAggregate")};
  const AudioOutputDevice unnamed{QStringLiteral("pulse/x"), QString()};
  using L = QList<AudioOutputDevice>;
  auto names = [](const L& l) {
    QStringList out;
    for (const auto& d : l) out << d.name;
    return out;
  };

  DeviceChange c = deviceChange(L{automatic, speakers}, L{automatic, speakers, headset});
  EXPECT_EQ(names(c.switchedTo), QStringList{"pulse/headset"});
  // An arrival that takes the output asks for one refresh; the refused devices below ask for none.
  EXPECT_EQ(c.refreshes, 1);
  EXPECT_FALSE(c.fallback);

  // These devices are new to the list too, but they are refused because of their description:
  // Teams in any letter case, the aggregate device, and one with no description.
  for (const AudioOutputDevice& odd : {teams, caDefault, unnamed}) {
    c = deviceChange(L{automatic, speakers}, L{automatic, speakers, odd});
    EXPECT_TRUE(c.switchedTo.isEmpty()) << odd.description.toStdString();
    EXPECT_EQ(c.refreshes, 0);
  }

  // The known list is kept in filtered form, so the first argument goes through the same filter
  // here.
  const L known = filterOutputDevices(L{automatic, speakers, headset, dock});
  c = deviceChange(known, L{automatic, speakers, dock});
  EXPECT_EQ(names(c.removed), QStringList{"pulse/headset"});
  // The expected order is taken from the filter itself, since the fallback is chosen by position
  // in the filtered list, not in the raw one.
  const L preferred = filterOutputDevices(L{automatic, speakers, dock});
  // Guards the access to preferred[1] below.
  ASSERT_GE(preferred.size(), 2);
  ASSERT_TRUE(c.fallback);
  EXPECT_EQ(c.fallback->name, preferred[1].name) << "two or more preferred: the second";
  EXPECT_EQ(c.refreshes, 1);
  EXPECT_EQ(names(c.known), names(preferred));

  // Unplugging the headset leaves only the speakers, so there is no second entry to choose and the
  // first one is used.
  c = deviceChange(filterOutputDevices(L{speakers, headset}), L{speakers});
  ASSERT_TRUE(c.fallback);
  EXPECT_EQ(c.fallback->name, filterOutputDevices(L{speakers})[0].name) << "one preferred: that one";

  // A sink the output filter leaves out of the known list (a microphone feed) was listed
  // before: a later change of the list does not take it for an arrival.
  const AudioOutputDevice micFeed{QStringLiteral("pulse/micfeed"), QStringLiteral("MicFeed")};
  const L before{automatic, speakers, micFeed};
  // Confirms the premise of the next steps: the microphone feed is missing from the known list
  // although it is plugged in.
  ASSERT_EQ(names(filterOutputDevices(before)), QStringList{"pulse/speakers"});
  // The third argument is the raw list from before. Compared with the known list alone, the
  // microphone feed would look newly plugged in and take the output.
  c = deviceChange(filterOutputDevices(before), L{automatic, speakers, micFeed, teams}, before);
  EXPECT_TRUE(c.switchedTo.isEmpty()) << names(c.switchedTo).join(u' ').toStdString();
  // The seen list is unfiltered: it keeps the automatic entry, the microphone feed and the refused
  // Teams device, so none of them counts as an arrival next time.
  EXPECT_EQ(names(c.seen), (QStringList{"auto", "pulse/speakers", "pulse/micfeed", "pulse/teams"}));
  // Continues from the previous result, passing its known and seen lists back in. Only the headset
  // is absent from both, so it alone is switched to.
  c = deviceChange(c.known, L{automatic, speakers, micFeed, headset}, c.seen);
  EXPECT_EQ(names(c.switchedTo), QStringList{"pulse/headset"}) << "a real arrival still takes the output";
}

}  // namespace
