// The player row against real peers on a real X server: libmpv playing into a private
// PulseAudio server (what it plays is heard at the null sinks' monitors), recordings
// served by nginx over TLS from a test CA (its access log says what was asked), sinks
// plugged in and out with pactl, the audio cache and Downloads in a temporary home.

#include "cache/audio_cache.h"
#include "components/audio_player/widgets/audio_player.h"
#include "extensions/device_filters_utils.h"
#include "monitor_recorder.h"
#include "nginx_peer.h"
#include "platform/media_player/kq_media_player.h"
#include "pulse_server.h"
#include "temp_home.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QFile>
#include <QSslConfiguration>

#include <sys/stat.h>
#include <QVBoxLayout>

namespace {

using audio_player::AudioPlayerParams;
using audio_player::AudioPlayerPorts;
using audio_player::AudioStatus;
using audio_player::DownloadStatus;
using kqtest::waitUntil;
using namespace std::chrono_literals;

constexpr int kRate = 48000;

// A mono 16-bit PCM WAV of a sine at `hz`; with `listFirst`, a LIST/INFO chunk comes
// before the format chunk, as some recorders write it.
QByteArray wav(double hz, double seconds, bool listFirst = false) {
  QByteArray data;
  {
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    const int n = int(kRate * seconds);
    for (int i = 0; i < n; ++i) s << qint16(std::lround(0.5 * 32767 * std::sin(2 * M_PI * hz * i / kRate)));
  }
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  auto tag = [&](const char* t) { s.writeRawData(t, 4); };
  const QByteArray info("ISFT\x04\x00\x00\x00kq\x00\x00", 12);
  const quint32 listSize = listFirst ? 8 + 4 + info.size() : 0;
  tag("RIFF");
  s << quint32(4 + listSize + 8 + 16 + 8 + data.size());
  tag("WAVE");
  if (listFirst) {
    tag("LIST");
    s << quint32(4 + info.size());
    tag("INFO");
    s.writeRawData(info.constData(), int(info.size()));
  }
  tag("fmt ");
  s << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
  tag("data");
  s << quint32(data.size());
  s.writeRawData(data.constData(), int(data.size()));
  return out;
}

// The loudest 100 ms window of `hz` in what a sink played.
double peak(const std::vector<float>& played, double hz) {
  double most = 0;
  for (double l : kqtest::envelope(played, hz, 100)) most = std::max(most, l);
  return most;
}

// Every file under `root`, as absolute paths.
QStringList filesUnder(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// The access log with each target cut to 80 characters and its length.
QString shortLog(const kqtest::NginxPeer& nginx) {
  QStringList out;
  for (const QString& line : nginx.accessLog()) {
    const QString target = line.section(u' ', 1, 1);
    out << line.section(u' ', 0, 0) + u' ' + target.left(80) + QStringLiteral(" (%1 characters) ").arg(target.size()) +
               line.section(u' ', 2);
  }
  return out.join(u'\n');
}

constexpr double kPlainHz = 660, kListHz = 880, kOddHz = 990;

class AudioPlayerPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_TRUE(nginx.started()) << nginx.log().toStdString();
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
    speakers = std::make_unique<kqtest::MonitorRecorder>(QStringLiteral("speakers"));
    ASSERT_TRUE(speakers->waitRunning());
    ASSERT_TRUE(nginx.put(QStringLiteral("plain.wav"), wav(kPlainHz, 4)));
    ASSERT_TRUE(nginx.put(QStringLiteral("list.wav"), wav(kListHz, 3, true)));
    // nginx decodes "a%2F..%2Fb.wav" and resolves it to "b.wav".
    ASSERT_TRUE(nginx.put(QStringLiteral("b.wav"), wav(kOddHz, 3)));
    ASSERT_TRUE(nginx.put(QStringLiteral("tiny.wav"), wav(kPlainHz, 1).left(30)));
    ASSERT_TRUE(nginx.put(QStringLiteral("page.wav"), QByteArray("<!doctype html><title>Not audio</title>").repeated(50)));
    ASSERT_TRUE(nginx.put(QStringLiteral("stall/long.wav"), wav(kPlainHz, 10)));
    ASSERT_TRUE(nginx.put(QStringLiteral("slow/long.wav"), wav(kPlainHz, 10)));
    ASSERT_TRUE(nginx.put(QStringLiteral("long.wav"), wav(kPlainHz, 30)));

    // The program's trust: the configured CA for Qt's requests and for libmpv.
    savedSsl = QSslConfiguration::defaultConfiguration();
    QSslConfiguration conf = savedSsl;
    conf.addCaCertificates(nginx.caFile());
    QSslConfiguration::setDefaultConfiguration(conf);
    KqMediaPlayer::setDefaultTlsCaFile(nginx.caFile());

    ports.createPlayer = [] { return KqMediaPlayer::createMediaPlayer(); };
    ports.cachedFile = [](QUrl url) { return audio_cache::lookUp(url); };
    ports.storeInCache = [](QUrl url, const QObject* row) { return audio_cache::store(url, row); };
    ports.track = [this](const QString& e) { tracked << e; };
    ports.failureToast = [this](const QString& t) { toasts << t; };

    host = std::make_unique<QWidget>();
    host->resize(400, 300);
    new QVBoxLayout(host.get());
    host->show();
  }
  void TearDown() override {
    host.reset();
    QSslConfiguration::setDefaultConfiguration(savedSsl);
    KqMediaPlayer::setDefaultTlsCaFile(QString());
  }

  AudioPlayer* row(AudioPlayerParams params) {
    auto* p = new AudioPlayer(std::move(params), new AudioPlayerBloc(), ports, host.get());
    host->layout()->addWidget(p);
    p->show();
    return p;
  }
  AudioPlayer* row(const QString& url, bool downloadBeforePlay = false) {
    AudioPlayerParams p;
    p.audioUrl = url;
    p.downloadBeforePlay = downloadBeforePlay;
    return row(std::move(p));
  }
  static bool settled(AudioPlayer* p) {
    const AudioStatus s = p->bloc()->state().status;
    return s == AudioStatus::loaded || s == AudioStatus::error;
  }
  static bool loaded(AudioPlayer* p) {
    return waitUntil([&] { return settled(p); }, 20s) && p->bloc()->state().status == AudioStatus::loaded;
  }
  // Plays `p` for about a second and answers what `sink` heard meanwhile.
  std::vector<float> playAndHear(AudioPlayer* p, kqtest::MonitorRecorder& sink) {
    const size_t from = sink.size();
    p->togglePlay();
    waitUntil([&] { return p->bloc()->state().position >= 1200ms; }, 15s);
    return sink.samples(from);
  }
  QStringList sinkInputs() {
    QString out;
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out);
    return out.split(u'\n', Qt::SkipEmptyParts);
  }

  kqtest::TempHome home;
  kqtest::PulseServer pulse;
  kqtest::NginxPeer nginx;
  std::unique_ptr<kqtest::MonitorRecorder> speakers;
  QSslConfiguration savedSsl;
  AudioPlayerPorts ports;
  QStringList tracked, toasts;
  std::unique_ptr<QWidget> host;
};

TEST_F(AudioPlayerPeers, ACachedRecordingPlaysWithoutAskingTheServer) {
  const QString url = nginx.url(QStringLiteral("/plain.wav?sig=first"));
  const mode_t umaskBefore = ::umask(022);
  AudioPlayer* first = row(url, true);
  ASSERT_TRUE(loaded(first)) << nginx.accessLog().join(u'\n').toStdString();
  ::umask(umaskBefore);
  ASSERT_EQ(nginx.requestsFor(QStringLiteral("/plain.wav")).size(), 1) << nginx.accessLog().join(u'\n').toStdString();
  const std::optional<QString> cached = audio_cache::lookUp(QUrl(url));
  ASSERT_TRUE(cached);
  // The user's recordings: the cache and its files are the owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(audio_cache::folder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(QFile::encodeName(*cached).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  delete first;

  // The same recording under a newly signed link: played from the cached copy.
  AudioPlayer* again = row(nginx.url(QStringLiteral("/plain.wav?sig=second")));
  ASSERT_TRUE(loaded(again));
  const std::vector<float> heard = playAndHear(again, *speakers);
  EXPECT_GE(again->bloc()->state().position, 1200ms);
  EXPECT_GT(peak(heard, kPlainHz), 0.05) << heard.size() << " samples";
  EXPECT_EQ(nginx.requestsFor(QStringLiteral("/plain.wav")).size(), 1) << nginx.accessLog().join(u'\n').toStdString();
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AudioPlayerPeers, ANotFoundDownloadFallsBackToStreamingTheLink) {
  AudioPlayer* p = row(nginx.url(QStringLiteral("/missing.wav")), true);
  ASSERT_TRUE(waitUntil([&] { return settled(p); }, 20s));
  // The download's request, then the player's own: the link itself was streamed.
  const QStringList asked = nginx.requestsFor(QStringLiteral("/missing.wav"));
  ASSERT_EQ(asked.size(), 2) << asked.join(u'\n').toStdString();
  EXPECT_TRUE(asked[0].contains(QStringLiteral(" 404 ")));
  EXPECT_FALSE(asked[0].contains(QStringLiteral("libmpv")));
  EXPECT_TRUE(asked[1].contains(QStringLiteral("libmpv"))) << asked[1].toStdString();
  // A 404 is no audio: the row fails as the stream does.
  EXPECT_EQ(p->bloc()->state().status, AudioStatus::error);
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Audio has failed to load")});
  EXPECT_FALSE(audio_cache::lookUp(QUrl(nginx.url(QStringLiteral("/missing.wav")))));
  EXPECT_TRUE(filesUnder(audio_cache::folder()).isEmpty()) << filesUnder(audio_cache::folder()).join(u' ').toStdString();
}

// What the server holds decides whether the row plays, downloaded first or streamed.
TEST_F(AudioPlayerPeers, RecordingsPlayOrFailByWhatTheServerHolds) {
  struct Case {
    const char* target;
    double hz;  // 0: the row fails to load
  };
  const Case cases[] = {
      {"/plain.wav", kPlainHz},
      {"/list.wav", kListHz},
      {"/a%2F..%2Fb.wav", kOddHz},
      {"/tiny.wav", 0},
      {"/page.wav", 0},
  };
  for (bool download : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.target) + (download ? " downloaded first" : " streamed"));
      toasts.clear();
      audio_cache::remove();
      const QString url = nginx.url(QString::fromLatin1(c.target));
      AudioPlayer* p = row(url, download);
      ASSERT_TRUE(waitUntil([&] { return settled(p); }, 20s));
      if (c.hz == 0) {
        EXPECT_TRUE(waitUntil([&] { return p->bloc()->state().status == AudioStatus::error; }, 5s));
        EXPECT_EQ(toasts, QStringList{QStringLiteral("Audio has failed to load")});
      } else {
        ASSERT_EQ(p->bloc()->state().status, AudioStatus::loaded) << toasts.join(u',').toStdString();
        const std::vector<float> heard = playAndHear(p, *speakers);
        EXPECT_GT(peak(heard, c.hz), 0.05);
        EXPECT_TRUE(toasts.isEmpty());
      }
      // Whatever the link names, the cache holds its files in its own folder alone.
      for (const QString& f : filesUnder(home.root()))
        if (f.endsWith(QStringLiteral(".wav"))) {
          EXPECT_TRUE(f.startsWith(audio_cache::folder() + u'/')) << f.toStdString();
        }
      delete p;
    }
  }
}

TEST_F(AudioPlayerPeers, SeekingAheadOfAStreamAsksTheServerForARange) {
  // 960 kB at 64 kB/s: eight seconds in is far ahead of what the player has read.
  AudioPlayer* p = row(nginx.url(QStringLiteral("/slow/long.wav")));
  ASSERT_TRUE(loaded(p));
  p->seekTo(8);
  p->togglePlay();
  EXPECT_TRUE(waitUntil([&] { return p->bloc()->state().position >= 8200ms; }, 15s))
      << p->bloc()->state().position.count();
  auto ranged = [&] {
    for (const QString& line : nginx.requestsFor(QStringLiteral("/slow/long.wav"))) {
      const QString range = line.section(u'"', 1, 1);
      if (line.contains(QStringLiteral(" 206 ")) && range.startsWith(QStringLiteral("bytes=")) &&
          !range.startsWith(QStringLiteral("bytes=0-")))
        return true;
    }
    return false;
  };
  // nginx writes a request down when its answer is done.
  EXPECT_TRUE(waitUntil(ranged, 15s)) << shortLog(nginx).toStdString();
}

TEST_F(AudioPlayerPeers, AHeadsetTakesTheOutputAndTeamsDevicesDoNot) {
  AudioPlayer* p = row(nginx.url(QStringLiteral("/plain.wav")));
  ASSERT_TRUE(loaded(p));
  const QString before = p->player()->audioDevice();
  for (const QString& description : {QStringLiteral("Teams Audio"), QStringLiteral("mIcRoSoFt TEAMS"),
                                     QStringLiteral("CADefaultDeviceAggregate")}) {
    SCOPED_TRACE(description.toStdString());
    const int module = pulse.addNullSink(QStringLiteral("virtual%1").arg(description.size()), description);
    ASSERT_GE(module, 0);
    ASSERT_TRUE(waitUntil([&] {
      for (const media::AudioDevice& d : p->player()->audioDevices())
        if (d.description == description) return true;
      return false;
    }));
    waitUntil([] { return false; }, 600ms);  // past the debounce
    EXPECT_EQ(p->player()->audioDevice(), before);
  }

  ASSERT_GE(pulse.addNullSink(QStringLiteral("headset"), QStringLiteral("USB Headset")), 0);
  kqtest::MonitorRecorder headset(QStringLiteral("headset"));
  ASSERT_TRUE(headset.waitRunning());
  ASSERT_TRUE(waitUntil([&] { return p->player()->audioDevice() == QStringLiteral("pulse/headset"); }))
      << p->player()->audioDevice().toStdString();
  EXPECT_EQ(p->bloc()->state().status, AudioStatus::loaded);
  const size_t speakersFrom = speakers->size();
  const std::vector<float> heard = playAndHear(p, headset);
  EXPECT_GT(peak(heard, kPlainHz), 0.05);
  EXPECT_LT(peak(speakers->samples(speakersFrom), kPlainHz), 0.01);
}

// A second sink listed after the speakers (a microphone feed, which the output filter
// leaves out of the settings' list) is no device plugged in: the row plays where the
// audio settings say (here the speakers, also the default output), whether or not the
// settings had listed the devices before the row opened, also after a later change of
// the device list (a sink that takes no output comes and goes).
TEST_F(AudioPlayerPeers, TheRowPlaysOnTheChosenOutputNotOnTheLastListedSink) {
  ASSERT_GE(pulse.addNullSink(QStringLiteral("micfeed"), QStringLiteral("MicFeed")), 0);
  kqtest::MonitorRecorder micFeed(QStringLiteral("micfeed"));
  ASSERT_TRUE(micFeed.waitRunning());
  // What the audio settings hold: the sound server's outputs through the output filter.
  const QList<AudioOutputDevice> settingsList =
      filterOutputDevices({{QStringLiteral("auto"), QStringLiteral("Autoselect device")},
                           {QStringLiteral("pulse/speakers"), QStringLiteral("Speakers")},
                           {QStringLiteral("pulse/micfeed"), QStringLiteral("MicFeed")}});
  ASSERT_EQ(settingsList.size(), 1);
  struct Case {
    const char* name;
    std::optional<QString> preference;
    bool settingsKnowTheDevices;
  } cases[] = {
      {"chosen, settings not opened", QStringLiteral(R"({"outputDevice":"Speakers","outputVolume":1})"), false},
      {"chosen, settings listed", QStringLiteral(R"({"outputDevice":"Speakers","outputVolume":1})"), true},
      {"automatic", QStringLiteral(R"({"outputDevice":null,"outputVolume":1})"), false},
      {"nothing stored", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> stored = c.preference;
    ports.devicePreference = [stored]() -> QCoro::Task<std::optional<QString>> { co_return stored; };
    const QList<AudioOutputDevice> known = c.settingsKnowTheDevices ? settingsList : QList<AudioOutputDevice>();
    ports.knownOutputDevices = [known] { return known; };
    QPointer<AudioPlayer> p = row(nginx.url(QStringLiteral("/plain.wav")));
    ASSERT_TRUE(loaded(p));
    waitUntil([] { return false; }, 600ms);  // past the device list's debounce
    const int teams = pulse.addNullSink(QStringLiteral("teams"), QStringLiteral("Teams Audio"));
    ASSERT_GE(teams, 0);
    ASSERT_TRUE(waitUntil([&] { return p->player()->audioDevices().size() >= 4; }));  // auto and three sinks
    waitUntil([] { return false; }, 600ms);
    const size_t fedFrom = micFeed.size();
    const std::vector<float> heard = playAndHear(p, *speakers);
    EXPECT_GT(peak(heard, kPlainHz), 0.05) << p->player()->audioDevice().toStdString();
    EXPECT_LT(peak(micFeed.samples(fedFrom), kPlainHz), 0.01) << p->player()->audioDevice().toStdString();
    // What the sound server says: the row's stream goes to the speakers' sink.
    QString sinks, inputs;
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks);
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &inputs);
    QString speakersIndex;
    for (const QString& line : sinks.split(u'\n', Qt::SkipEmptyParts))
      if (line.section(u'\t', 1, 1) == u"speakers") speakersIndex = line.section(u'\t', 0, 0);
    const QStringList streams = inputs.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(streams.size(), 1) << inputs.toStdString();
    EXPECT_EQ(streams[0].section(u'\t', 1, 1), speakersIndex) << sinks.toStdString() << inputs.toStdString();
    delete p.data();
    ASSERT_TRUE(waitUntil([&] { return sinkInputs().isEmpty(); }, 3s));
    ASSERT_TRUE(pulse.unloadModule(teams));
  }
}

TEST_F(AudioPlayerPeers, UnpluggingWithTwoPreferredDevicesMovesToTheSecond) {
  ASSERT_GE(pulse.addNullSink(QStringLiteral("head_a"), QStringLiteral("Headset A")), 0);
  const int b = pulse.addNullSink(QStringLiteral("head_b"), QStringLiteral("Headset B"));
  ASSERT_GE(b, 0);
  AudioPlayer* p = row(nginx.url(QStringLiteral("/plain.wav")));
  ASSERT_TRUE(loaded(p));
  ASSERT_TRUE(waitUntil([&] { return p->player()->audioDevices().size() >= 4; }));  // auto and three sinks
  const QString before = p->player()->audioDevice();
  ASSERT_NE(before, QStringLiteral("pulse/head_a"));

  ASSERT_TRUE(pulse.unloadModule(b));
  // Left: Speakers, then Headset A.
  ASSERT_TRUE(waitUntil([&] { return p->player()->audioDevice() == QStringLiteral("pulse/head_a"); }))
      << p->player()->audioDevice().toStdString();
  kqtest::MonitorRecorder headA(QStringLiteral("head_a"));
  ASSERT_TRUE(headA.waitRunning());
  EXPECT_GT(peak(playAndHear(p, headA), kPlainHz), 0.05);
}

TEST_F(AudioPlayerPeers, OneAndAHalfTimesIsTrackedOnce) {
  AudioPlayerParams params;
  params.audioUrl = nginx.url(QStringLiteral("/plain.wav"));
  params.showSpeedButton = true;
  params.speedAnalyticsEvent = QStringLiteral("Voicemail Playback Speed");
  AudioPlayer* p = row(std::move(params));
  ASSERT_TRUE(loaded(p));
  p->speedButton()->click();
  ASSERT_TRUE(p->speedDialog());
  auto* choice = p->speedDialog()->findChild<QAbstractButton*>(QStringLiteral("speed_1.5x"));
  ASSERT_TRUE(choice);
  choice->click();
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Voicemail Playback Speed")});
  EXPECT_EQ(p->speedButton()->text(), QStringLiteral("1.5x"));
  EXPECT_DOUBLE_EQ(p->player()->speed(), 1.5);
  EXPECT_FALSE(p->speedDialog());
  // Playing on tracks nothing more.
  playAndHear(p, *speakers);
  EXPECT_EQ(tracked.size(), 1);
}

TEST_F(AudioPlayerPeers, ClosingTheRowReleasesItsPlayer) {
  AudioPlayer* p = row(nginx.url(QStringLiteral("/stall/long.wav")));
  // Long enough to be playing still when the checks below are done.
  AudioPlayer* q = row(nginx.url(QStringLiteral("/long.wav")));
  ASSERT_TRUE(loaded(q));
  EXPECT_GT(peak(playAndHear(q, *speakers), kPlainHz), 0.05);
  ASSERT_FALSE(sinkInputs().isEmpty());
  QPointer<AudioPlayerBloc> bloc = q->bloc();
  // One row closes while it plays, the other while its stream stalls.
  delete q;
  delete p;
  EXPECT_TRUE(bloc.isNull());
  EXPECT_TRUE(waitUntil([&] { return sinkInputs().isEmpty(); }, 3s)) << sinkInputs().join(u'\n').toStdString();
  const size_t from = speakers->size();
  waitUntil([] { return false; }, 800ms);
  EXPECT_LT(peak(speakers->samples(from), kPlainHz), 0.01);
}

TEST_F(AudioPlayerPeers, ClosingTheRowEndsADownloadThatStalls) {
  AudioPlayer* p = row(nginx.url(QStringLiteral("/stall/long.wav")), true);
  // The answer's head and first bytes came, then next to nothing.
  waitUntil([] { return false; }, 1500ms);
  ASSERT_EQ(p->bloc()->state().status, AudioStatus::loading);
  ASSERT_TRUE(nginx.requestsFor(QStringLiteral("/stall/long.wav")).isEmpty()) << "the answer is still going";
  delete p;
  // nginx writes a request down when its connection ends.
  EXPECT_TRUE(waitUntil([&] { return !nginx.requestsFor(QStringLiteral("/stall/long.wav")).isEmpty(); }, 5s))
      << "the download went on after its row closed";
  EXPECT_TRUE(filesUnder(audio_cache::folder()).isEmpty()) << filesUnder(audio_cache::folder()).join(u' ').toStdString();
}

// Links that are no recording end in the failure toast, never a file outside the folder
// it belongs in; saving them ends in a download error.
TEST_F(AudioPlayerPeers, BadLinksFailToLoadAndToDownload) {
  const QString pathless = nginx.url(QString());
  const QString longQuery = nginx.url(QStringLiteral("/plain.wav?q=") + QString(10 * 1024, u'a'));
  const QStringList links{QString(), pathless, QStringLiteral("file:///etc/hostname"), QStringLiteral("file:"),
                          QStringLiteral("javascript:alert(1)"), longQuery,
                          QStringLiteral("http://127.0.0.1:%1/plain.wav").arg(nginx.port())};
  const QString downloads = home.downloads();
  QDir().mkpath(downloads);
  for (const QString& link : links) {
    for (bool download : {false, true}) {
      SCOPED_TRACE(link.left(60).toStdString() + (download ? " downloaded first" : " streamed"));
      toasts.clear();
      AudioPlayer* p = row(link, download);
      // A failure the player reports after the media opened also ends the load.
      EXPECT_TRUE(waitUntil([&] { return p->bloc()->state().status == AudioStatus::error; }, 20s))
          << int(p->bloc()->state().status) << "\n" << shortLog(nginx).toStdString();
      EXPECT_EQ(toasts, QStringList{QStringLiteral("Audio has failed to load")});
      p->bloc()->add(audio_player::AudioDownloadStarted{link, QStringLiteral("../../outside")});
      ASSERT_TRUE(waitUntil([&] { return p->bloc()->state().downloadStatus == DownloadStatus::error; }, 20s))
          << int(p->bloc()->state().downloadStatus);
      delete p;
    }
  }
  EXPECT_TRUE(filesUnder(home.root()).filter(QStringLiteral(".wav")).isEmpty())
      << filesUnder(home.root()).join(u'\n').toStdString();

  // A name that climbs out of Downloads stays inside it.
  AudioPlayer* p = row(nginx.url(QStringLiteral("/a%2F..%2Fb.wav")));
  p->bloc()->add(audio_player::AudioDownloadStarted{nginx.url(QStringLiteral("/a%2F..%2Fb.wav")), QStringLiteral("../../outside")});
  ASSERT_TRUE(waitUntil([&] { return p->bloc()->state().downloadStatus != DownloadStatus::downloading &&
                                     p->bloc()->state().downloadStatus != DownloadStatus::initial; }, 20s));
  ASSERT_EQ(p->bloc()->state().downloadStatus, DownloadStatus::completed);
  const QString saved = p->bloc()->state().filePath.value_or(QString());
  EXPECT_EQ(QFileInfo(saved).absolutePath(), QDir(downloads).absolutePath()) << saved.toStdString();
  QStringList wavs = filesUnder(home.root()).filter(QStringLiteral(".wav"));
  wavs.removeAll(saved);
  for (const QString& f : wavs) EXPECT_TRUE(f.startsWith(audio_cache::folder() + u'/')) << f.toStdString();
}

}  // namespace
