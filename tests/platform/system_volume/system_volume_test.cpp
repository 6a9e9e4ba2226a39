// The system volume against a private PulseAudio server: the default output's volume
// read, followed and set; this process's record streams, later ones included, at the
// microphone volume while another program's stream keeps its own; the outputs listed
// under the names and descriptions the media player gives them.

#include "platform/system_volume/pulse_system_volume.h"

#include "platform/media_player/kq_media_player.h"
#include "platform/media_player/media_player.h"

#include "pulse_server.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <unistd.h>

using platform::system_volume::PulseSystemVolume;

namespace {

bool spin(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return done();
}

// The first channel's volume in the server's raw units, as a fraction.
double firstVolume(const QString& text) {
  static const QRegularExpression re(QStringLiteral(R"(Volume:\s*[^:]+:\s*(\d+)\s*/)"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1).toDouble() / 65536.0 : -1.0;
}

// A record stream of this process, as the sound server sees it.
struct RecordStream {
  pa_simple* s = nullptr;
  explicit RecordStream(const char* source) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    int error = 0;
    s = pa_simple_new(nullptr, "volume test", PA_STREAM_RECORD, source, "record", &spec, nullptr, nullptr, &error);
  }
  ~RecordStream() {
    if (s) pa_simple_free(s);
  }
};

class SystemVolumePulse : public ::testing::Test {
 protected:
  kqtest::PulseServer pulse;
  QList<double> changes;

  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << "PulseAudio did not start: " << pulse.log().toStdString();
    ASSERT_GE(pulse.addNullSink("speakers", "Speakers (Realtek(R) Audio)"), 0);
    ASSERT_GE(pulse.addNullSink("headset", "Headset Earphone (Jabra Evolve2 65)"), 0);
    ASSERT_GE(pulse.addSineSource("array_mic", "Microphone Array (Intel Smart Sound Technology)", 440), 0);
    ASSERT_EQ(pulse.pactl({"set-default-sink", "speakers"}), 0);
    ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "50%"}), 0);
    ASSERT_EQ(pulse.pactl({"set-sink-volume", "headset", "30%"}), 0);
  }

  double sinkVolume(const QString& sink) {
    QString out;
    pulse.pactl({"get-sink-volume", sink}, &out);
    return firstVolume(out);
  }

  // The record streams' volumes by the process that opened them.
  QMap<QString, double> recordVolumes() {
    QString out;
    pulse.pactl({"list", "source-outputs"}, &out);
    QMap<QString, double> byPid;
    for (const QString& block : out.split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts)) {
      static const QRegularExpression pid(QStringLiteral(R"re(application\.process\.id = "(\d+)")re"));
      const auto m = pid.match(block);
      if (!m.hasMatch()) continue;
      const double v = firstVolume(block);
      // Several streams of one process: the lowest volume shows any that was missed.
      byPid[m.captured(1)] = byPid.contains(m.captured(1)) ? std::min(byPid[m.captured(1)], v) : v;
    }
    return byPid;
  }

  std::unique_ptr<PulseSystemVolume> make() {
    auto v = std::make_unique<PulseSystemVolume>();
    QObject::connect(v.get(), &PulseSystemVolume::outputVolumeChanged, [this](double x) { changes << x; });
    return v;
  }
};

}  // namespace

TEST_F(SystemVolumePulse, FollowsChangesMadeElsewhereAndTheDefaultOutput) {
  auto volume = make();
  ASSERT_TRUE(spin([&] { return volume->isReady(); }, 5000)) << "never read the default output";
  EXPECT_NEAR(volume->outputVolume().value(), 0.5, 0.001);
  spin([] { return false; }, 300);
  EXPECT_TRUE(changes.isEmpty()) << "the volume found at start is no change";

  ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "60%"}), 0);
  ASSERT_TRUE(spin([&] { return !changes.isEmpty(); }, 3000)) << "a change made elsewhere was not announced";
  EXPECT_NEAR(changes.last(), 0.6, 0.001);
  // The same volume again, and another output's volume, are no change of the default's.
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "60%"}), 0);
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "headset", "35%"}), 0);
  spin([] { return false; }, 500);
  EXPECT_EQ(changes.size(), 1);

  // Another default output brings its own volume.
  ASSERT_EQ(pulse.pactl({"set-default-sink", "headset"}), 0);
  ASSERT_TRUE(spin([&] { return changes.size() == 2; }, 3000));
  EXPECT_NEAR(changes.last(), 0.35, 0.001);
  // Over full volume reads as full.
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "headset", "130%"}), 0);
  ASSERT_TRUE(spin([&] { return changes.size() == 3; }, 3000));
  EXPECT_DOUBLE_EQ(changes.last(), 1.0);
}

TEST_F(SystemVolumePulse, ItsOwnSettingsReachTheDefaultOutputUnannounced) {
  auto volume = make();
  ASSERT_TRUE(spin([&] { return volume->isReady(); }, 5000));
  volume->setOutputVolume(0.25);
  ASSERT_TRUE(spin([&] { return std::abs(sinkVolume("speakers") - 0.25) < 0.001; }, 3000)) << sinkVolume("speakers");
  // Slider drags: steps set one after the other, at several paces, so that the server's
  // answers about earlier steps come after later ones were set.
  for (int pace : {0, 1, 2, 4}) {
    for (int step = 31; step <= 45; ++step) {
      volume->setOutputVolume(step / 100.0);
      QThread::usleep(pace * 1000);
    }
    for (int step = 44; step >= 31; --step) {
      volume->setOutputVolume(step / 100.0);
      QThread::usleep(pace * 1000);
    }
  }
  volume->setOutputVolume(0.45);
  ASSERT_TRUE(spin([&] { return std::abs(sinkVolume("speakers") - 0.45) < 0.001; }, 3000));
  spin([] { return false; }, 500);
  EXPECT_TRUE(changes.isEmpty()) << "its own setting came back as a change: " << changes.first();
  EXPECT_NEAR(volume->outputVolume().value(), 0.45, 0.001);
  EXPECT_NEAR(sinkVolume("headset"), 0.3, 0.001) << "another output was touched";
  // Then a change made elsewhere is announced again.
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "70%"}), 0);
  ASSERT_TRUE(spin([&] { return !changes.isEmpty(); }, 3000));
  EXPECT_NEAR(changes.last(), 0.7, 0.001);
}

TEST_F(SystemVolumePulse, MicrophoneVolumeOnThisProcessesRecordStreamsOnly) {
  const QString self = QString::number(::getpid());
  RecordStream first("array_mic");
  ASSERT_TRUE(first.s);
  QProcess other;
  other.start(QStringLiteral("parec"), {QStringLiteral("--device=array_mic"), QStringLiteral("/dev/null")});
  ASSERT_TRUE(other.waitForStarted(3000));
  const QString otherPid = QString::number(other.processId());
  ASSERT_TRUE(spin([&] { return recordVolumes().contains(otherPid); }, 5000)) << "parec did not record";

  auto volume = make();
  volume->setAppInputVolume(0.4);
  ASSERT_TRUE(spin([&] { return std::abs(recordVolumes().value(self) - 0.4) < 0.001; }, 5000))
      << "this process's stream is at " << recordVolumes().value(self);
  // A stream opened later gets it too.
  RecordStream later("array_mic");
  ASSERT_TRUE(later.s);
  ASSERT_TRUE(spin([&] { return std::abs(recordVolumes().value(self) - 0.4) < 0.001; }, 5000))
      << "the later stream is at " << recordVolumes().value(self);
  EXPECT_NEAR(recordVolumes().value(otherPid), 1.0, 0.001) << "another program's stream was changed";
  EXPECT_EQ(volume->appInputVolume(), 0.4);
  other.kill();
  other.waitForFinished(2000);
}

TEST(SystemVolumeNoServer, WaitsForTheServerAndThenReadsIt) {
  const QByteArray before = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:/nonexistent/kq-no-pulse");
  auto volume = std::make_unique<PulseSystemVolume>();
  volume->setOutputVolume(0.2);  // kept until an output is known
  spin([] { return false; }, 1200);
  EXPECT_FALSE(volume->isReady());
  EXPECT_FALSE(volume->outputVolume().has_value());
  {
    kqtest::PulseServer pulse;  // points the environment at itself
    ASSERT_TRUE(pulse.started());
    ASSERT_GE(pulse.addNullSink("speakers", "Speakers"), 0);
    ASSERT_EQ(pulse.pactl({"set-default-sink", "speakers"}), 0);
    ASSERT_TRUE(spin([&] { return volume->isReady(); }, 6000)) << "never connected once the server came";
    QString out;
    ASSERT_TRUE(spin([&] {
      pulse.pactl({"get-sink-volume", "speakers"}, &out);
      return std::abs(firstVolume(out) - 0.2) < 0.001;
    }, 3000)) << out.toStdString();
    volume.reset();
  }
  if (before.isEmpty()) qunsetenv("PULSE_SERVER");
  else qputenv("PULSE_SERVER", before);
}

namespace {
using Device = PulseSystemVolume::OutputDevice;

// The media player's own list of the same server, as the settings would have read it.
QList<Device> playerDevices() {
  QList<Device> out;
  auto player = KqMediaPlayer::createMediaPlayer();
  if (!player) return out;
  for (const media::AudioDevice& d : media::soundServerDevices(player->audioDevices())) out << Device{d.name, d.description};
  return out;
}

QStringList namesOf(const QList<Device>& devices) {
  QStringList names;
  for (const Device& d : devices) names << d.name;
  return names;
}
}  // namespace

TEST_F(SystemVolumePulse, ListsTheOutputsAsTheMediaPlayerNamesThemAndFollowsThem) {
  int announced = 0;
  auto volume = make();
  QObject::connect(volume.get(), &PulseSystemVolume::outputDevicesChanged, [&] { ++announced; });
  ASSERT_TRUE(spin([&] { return volume->outputDevices().has_value(); }, 5000));
  EXPECT_FALSE(volume->soundServerMissing());
  const QList<Device> expected{{QStringLiteral("auto"), QStringLiteral("Autoselect device")},
                               {QStringLiteral("pulse/speakers"), QStringLiteral("Speakers (Realtek(R) Audio)")},
                               {QStringLiteral("pulse/headset"), QStringLiteral("Headset Earphone (Jabra Evolve2 65)")},
                               {QStringLiteral("pulse/array_mic_feed"), QStringLiteral("Microphone Array (Intel Smart Sound Technology) (feed)")}};
  EXPECT_EQ(*volume->outputDevices(), expected) << namesOf(*volume->outputDevices()).join(u',').toStdString();
  // The player is the other reader: a name the settings store must be one it takes.
  EXPECT_EQ(*volume->outputDevices(), playerDevices());
  ASSERT_TRUE(spin([&] { return announced == 1; }, 2000));

  const int usb = pulse.addNullSink("usb_dock", "USB Dock Speakers \u00e9");
  ASSERT_GE(usb, 0);
  ASSERT_TRUE(spin([&] { return announced == 2; }, 3000));
  EXPECT_TRUE(namesOf(*volume->outputDevices()).contains(QStringLiteral("pulse/usb_dock")));
  EXPECT_EQ(*volume->outputDevices(), playerDevices());
  ASSERT_TRUE(pulse.unloadModule(usb));
  ASSERT_TRUE(spin([&] { return announced == 3; }, 3000));
  EXPECT_EQ(*volume->outputDevices(), expected);
}

TEST(SystemVolumeNoServer, AMissingServerIsAnnouncedOnceAndALaterOneIsListed) {
  const QByteArray before = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:/nonexistent/kq-no-pulse");
  int announced = 0;
  auto volume = std::make_unique<PulseSystemVolume>();
  QObject::connect(volume.get(), &PulseSystemVolume::outputDevicesChanged, [&] { ++announced; });
  ASSERT_TRUE(spin([&] { return volume->soundServerMissing(); }, 3000));
  spin([] { return false; }, 2500);  // the retries that fail too are not announced again
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(volume->outputDevices().has_value());
  {
    kqtest::PulseServer pulse;
    ASSERT_TRUE(pulse.started());
    ASSERT_GE(pulse.addNullSink("speakers", "Speakers"), 0);
    ASSERT_TRUE(spin([&] { return announced == 2; }, 6000)) << "never listed once the server came";
    EXPECT_EQ(namesOf(*volume->outputDevices()), (QStringList{QStringLiteral("auto"), QStringLiteral("pulse/speakers")}));
    volume.reset();
  }
  if (before.isEmpty()) qunsetenv("PULSE_SERVER");
  else qputenv("PULSE_SERVER", before);
}
