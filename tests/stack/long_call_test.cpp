// Calls that last, made as the program makes them: the call manager with the program's
// own media engine (echo canceller, noise suppression and gain control on) on a private
// PulseAudio, registered on the local stack as the demo user. Each call runs a minute;
// from 1 s after the answer to the hang-up, every 100 ms of it must carry audio, and
// ICE must stay connected throughout.
//
// The microphones are the awkward ones a sound server may give: a source with a fixed
// latency, of which the server grants fragments of its whole block (200 ms here, where
// a call asks for 20 ms), and the sine source of the sound server, which delivers 2 s
// at a time.

#include "app/call_wiring.h"
#include "app/config_file.h"
#include "core/coro/lifetime.h"
#include "monitor_recorder.h"
#include "pulse_server.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "stack_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using kqtest::waitUntil;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kWindow = kRate / 10;  // 100 ms
constexpr int kCallSeconds = 60;

// A microphone of PulseAudio's pipe source, which the server serves with a fixed latency
// of one pipe buffer (4096 bytes): at 10240 samples a second of 16 bits, 200 ms, so a
// capture asking for 20 ms fragments is granted 19200 bytes. A thread of the test writes
// what it hears in real time: a tone that hops every 80 ms to another of `hops`, in an
// order that never repeats within a call, so no echo canceller can take what comes back
// for an echo of what it played.
class PipeMicrophone {
 public:
  static constexpr int kMicRate = 10240;
  static inline const std::vector<int> kHops{350, 470, 590, 710, 830, 950};

  PipeMicrophone(kqtest::PulseServer& pulse, const QString& name, const QString& fifo) : fifo_(fifo) {
    module_ = pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                           QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                           QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(kMicRate),
                           QStringLiteral("channels=1")});
    if (module_ < 0) return;
    fd_ = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
    if (fd_ < 0) return;
    writer_ = std::thread([this] { write(); });
  }
  ~PipeMicrophone() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return module_ >= 0 && fd_ >= 0; }

 private:
  void write() {
    constexpr int kChunk = 256;  // 25 ms
    std::vector<int16_t> chunk(kChunk);
    double phase = 0;
    uint32_t lcg = 12345;
    int frequency = kHops[0];
    long n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int i = 0; i < kChunk; ++i, ++n) {
        if (n % (kMicRate * 80 / 1000) == 0) {
          lcg = lcg * 1664525u + 1013904223u;
          frequency = kHops[(lcg >> 16) % kHops.size()];
        }
        phase += 2 * M_PI * frequency / kMicRate;
        chunk[size_t(i)] = int16_t(0.3 * 32767 * std::sin(phase));
      }
      phase = std::fmod(phase, 2 * M_PI);
      // The server reads as it needs; what it cannot take yet waits in the pipe.
      (void)!::write(fd_, chunk.data(), chunk.size() * sizeof(int16_t));
      next += 25ms;
      std::this_thread::sleep_until(next);
    }
  }

  QString fifo_;
  int module_ = -1;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// An ordinary SIP phone on the stack: baresip registered over UDP as the second demo
// account, answering at once, its microphone a 660 Hz tone, what it decodes dumped to a
// WAV file.
class Baresip {
 public:
  static constexpr int kTone = 660;

  // It listens on a port of the stack's block that no service of the stack takes.
  Baresip(const QString& folder, quint16 stackBase, const QString& password) : dir_(folder) {
    QDir().mkpath(dir_);
    QFile config(dir_ + QStringLiteral("/config"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("poll_method epoll\n"
                                "sip_listen 127.0.0.1:%1\n"
                                "audio_source ausine,%2\n"
                                "audio_player aubridge,nowhere\n"
                                "ausrc_srate 48000\nausrc_channels 2\nauplay_srate 48000\nauplay_channels 2\n"
                                "module_path /usr/lib/baresip/modules\n"
                                "module opus.so\nmodule g711.so\nmodule ausine.so\nmodule aubridge.so\n"
                                "module sndfile.so\nsnd_path %3\n"
                                "module_app account.so\nmodule_app menu.so\n")
                     .arg(stackBase + 10)
                     .arg(kTone)
                     .arg(dir_)
                     .toUtf8());
    config.close();
    QFile accounts(dir_ + QStringLiteral("/accounts"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write(QStringLiteral("<sip:102@127.0.0.1:%1;transport=udp>;auth_pass=%2;answermode=auto;regint=600\n")
                       .arg(stackBase + 1)
                       .arg(password)
                       .toUtf8());
    accounts.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    kqtest::endWithTestProcess(process_);
    process_.start(QStringLiteral("baresip"), {QStringLiteral("-f"), dir_});
  }
  ~Baresip() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(2000);
    }
  }
  QString output() {
    out_ += QString::fromUtf8(process_.readAll());
    return out_;
  }
  bool registered() { return output().contains(QStringLiteral("200 OK")); }
  // What it decoded from the far end, 48 kHz mono.
  std::vector<float> heard() const {
    const QStringList dumps = QDir(dir_).entryList({QStringLiteral("dump-*dec.wav")}, QDir::Files, QDir::Time);
    if (dumps.isEmpty()) return {};
    QFile f(dir_ + u'/' + dumps.first());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray wav = f.readAll();
    const int dataAt = wav.indexOf("data");
    if (dataAt < 0 || wav.size() < 44) return {};
    const auto channels = quint16(uchar(wav[22]) | uchar(wav[23]) << 8);
    const auto* pcm = reinterpret_cast<const int16_t*>(wav.constData() + dataAt + 8);
    const size_t n = size_t(wav.size() - dataAt - 8) / sizeof(int16_t) / std::max<quint16>(channels, 1);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = float(pcm[i * channels]) / 32768.0f;
    return out;
  }

 private:
  QString dir_;
  QProcess process_;
  QString out_;
};

// The level of our hopping tone in a window: its strongest hop.
double hopLevel(const std::vector<float>& w) {
  double most = 0;
  for (int f : PipeMicrophone::kHops) most = std::max(most, kqtest::goertzelAmplitude(w, f, kRate));
  return most;
}

class LongCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
    for (int attempt = 0; attempt < 6 && !stack; ++attempt) {
      auto run = std::make_unique<kqtest::StackRun>(kqtest::randomBase(25400));
      if (run->waitReady()) stack = std::move(run);
      else if (run->waitExit() && run->process().exitCode() != 3) FAIL() << run->err().toStdString();
    }
    ASSERT_TRUE(stack) << "no free block of ports for the stack";
    ASSERT_TRUE(app::applyConfigFile(stack->state() + QStringLiteral("/client.conf")).found);
    QString caError;
    ASSERT_GT(app::trustConfiguredCertificates(&caError), 0) << caError.toStdString();
    QFile secret(stack->state() + QStringLiteral("/secrets/sip_password"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    sipPassword = QString::fromUtf8(secret.readAll()).trimmed();
  }
  void TearDown() override {
    if (cm) {
      cm->terminateCalls();
      waitUntil([&] { return cm->calls().empty(); }, 5000);
      if (cm->ua()) cm->stop();
      kqtest::pump(20);
      sip::CallManager::setInstanceForTests(nullptr);
      cm.reset();
    }
    engine.reset();
  }

  // The program's engine on the default devices, and the call manager registered as the
  // demo user: the microphone chosen first.
  void startCallManager() {
    engine = app::makeProgramEngine();
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    cm->setWebRtcEngine(engine.get());
    cm->iceServers = Json::array();  // no internet here
    bool started = false, done = false;
    core::spawn(
        [](sip::CallManager* m, sip::CallManagerConfig c, bool* out, bool* finished) -> QCoro::Task<> {
          *out = co_await m->startWithConfig(c);
          *finished = true;
        }(cm.get(),
          sip::CallManagerConfig{qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"), "demo", sipPassword, "WSS",
                                 sip::TransportType::WS, std::nullopt, std::nullopt, "1.0.0"},
          &started, &done),
        "start");
    ASSERT_TRUE(waitUntil([&] { return done; }, 35000));
    ASSERT_TRUE(started) << "the demo user did not register";
  }

  struct Result {
    std::vector<float> heard;  // the speakers, from 1 s after the answer to the hang-up
    QStringList iceStates;     // every state ICE reported after the answer
  };

  // Calls `number`, lets the call run, hangs up; what the speakers played meanwhile.
  Result callFor(const QString& number, int seconds) {
    Result r;
    kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
    EXPECT_TRUE(speakers.waitRunning());
    core::spawn(cm->call(Json{{"number", number.toStdString()}}).then([](bool) {}), "call");
    std::shared_ptr<sip::Call> call;
    const bool answered = waitUntil(
        [&] {
          call = cm->activeCall();
          return call && call->session && call->session->isEstablished();
        },
        20000);
    EXPECT_TRUE(answered) << "the call was not answered";
    if (!answered) return r;
    webrtc::PeerConnection* pc = call->session->connection();
    QObject context;
    if (pc) {
      r.iceStates << webrtc::toText(pc->iceConnectionState());
      QObject::connect(pc, &webrtc::PeerConnection::iceConnectionStateChanged, &context,
                       [&](webrtc::IceConnectionState s) { r.iceStates << webrtc::toText(s); });
    }
    const size_t answeredAt = speakers.size();
    waitUntil([&] { return call->session->isEnded(); }, seconds * 1000);
    EXPECT_FALSE(call->session->isEnded()) << "the call ended before its time";
    const size_t hungUpAt = speakers.size();
    core::spawn(call->hangup(), "hang-up");
    waitUntil([&] { return call->session->isEnded(); }, 5000);
    const std::vector<float> all = speakers.samples();

    if (hungUpAt > answeredAt + kRate && hungUpAt <= all.size())
      r.heard.assign(all.begin() + long(answeredAt + kRate), all.begin() + long(hungUpAt));
    return r;
  }

  // Every window of 100 ms: `present` holds. On failure, the windows that failed.
  static ::testing::AssertionResult everyWindow(const std::vector<float>& s, int seconds,
                                                const std::function<bool(const std::vector<float>&)>& present,
                                                const std::function<std::string(const std::vector<float>&)>& say) {
    const size_t expected = size_t(seconds - 1) * kRate;
    if (s.size() + kRate / 2 < expected)
      return ::testing::AssertionFailure() << "the speakers recorded " << s.size() / double(kRate) << " s of "
                                           << expected / double(kRate) << " s";
    int bad = 0;
    std::string first;
    for (size_t i = 0; i + kWindow <= s.size(); i += kWindow) {
      const std::vector<float> w(s.begin() + long(i), s.begin() + long(i + kWindow));
      if (present(w)) continue;
      if (bad++ < 8) first += "\n  at " + std::to_string(1.0 + double(i) / kRate) + " s: " + say(w);
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " of " << s.size() / kWindow << " windows of 100 ms lacked it"
                                         << first;
  }

  // Once connected, ICE never leaves connected or completed.
  static void expectIceStayedUp(const QStringList& states) {
    const auto up = [](const QString& s) { return s == QLatin1String("connected") || s == QLatin1String("completed"); };
    const auto first = std::find_if(states.begin(), states.end(), up);
    ASSERT_NE(first, states.end()) << "ICE never connected: " << states.join(u' ').toStdString();
    for (auto s = first; s != states.end(); ++s)
      EXPECT_TRUE(up(*s)) << "ICE went " << s->toStdString() << " during the call: " << states.join(u' ').toStdString();
  }

  kqtest::PulseServer pulse;
  std::unique_ptr<kqtest::StackRun> stack;
  QString sipPassword;
  std::unique_ptr<webrtc::WebRtcEngine> engine;
  std::unique_ptr<sip::CallManager> cm;
};

// The echo extension plays back what it receives: our hopping tone heard in every
// window shows both ways at once.
TEST_F(LongCall, AMinuteWithTheEchoExtensionCarriesTheMicrophoneBothWays) {
  PipeMicrophone mic(pulse, QStringLiteral("fixed_latency_mic"), stack->state() + QStringLiteral("/../mic.fifo"));
  ASSERT_TRUE(mic.ok()) << pulse.log().toStdString();
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("fixed_latency_mic")}), 0);
  startCallManager();
  ASSERT_FALSE(HasFatalFailure());
  const Result r = callFor(QStringLiteral("600"), kCallSeconds);
  EXPECT_TRUE(everyWindow(
      r.heard, kCallSeconds, [](const std::vector<float>& w) { return hopLevel(w) > 0.02; },
      [](const std::vector<float>& w) {
        return "rms " + std::to_string(kqtest::rms(w)) + ", tone " + std::to_string(hopLevel(w));
      }));
  expectIceStayedUp(r.iceStates);
}

}  // namespace

namespace {

// An ordinary SIP phone registered on the stack: each end hears the other's tone and not
// its own, in every window.
TEST_F(LongCall, AMinuteWithAPlainSipPhoneCarriesEachEndsToneToTheOther) {
  PipeMicrophone mic(pulse, QStringLiteral("fixed_latency_mic"), stack->state() + QStringLiteral("/../mic.fifo"));
  ASSERT_TRUE(mic.ok()) << pulse.log().toStdString();
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("fixed_latency_mic")}), 0);
  QFile secret(stack->state() + QStringLiteral("/secrets/phone_password"));
  ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
  Baresip phone(stack->state() + QStringLiteral("/../baresip"), stack->base(),
                QString::fromUtf8(secret.readAll()).trimmed());
  ASSERT_TRUE(waitUntil([&] { return phone.registered(); }, 15000)) << phone.output().toStdString();
  startCallManager();
  ASSERT_FALSE(HasFatalFailure());
  const Result r = callFor(QStringLiteral("102"), kCallSeconds);
  const auto describe = [](const std::vector<float>& w) {
    return "rms " + std::to_string(kqtest::rms(w)) + ", 660 Hz " +
           std::to_string(kqtest::goertzelAmplitude(w, Baresip::kTone, kRate)) + ", ours " + std::to_string(hopLevel(w));
  };
  EXPECT_TRUE(everyWindow(
      r.heard, kCallSeconds,
      [](const std::vector<float>& w) {
        const double theirs = kqtest::goertzelAmplitude(w, Baresip::kTone, kRate);
        return theirs > 0.02 && theirs > 2 * hopLevel(w);
      },
      describe))
      << "what our speakers played";
  expectIceStayedUp(r.iceStates);
  // The phone's recording starts with its answer: the first second is left out there too.
  kqtest::waitUntil([] { return false; }, 500);
  std::vector<float> phoneHeard = phone.heard();
  if (phoneHeard.size() > size_t(kRate)) phoneHeard.erase(phoneHeard.begin(), phoneHeard.begin() + kRate);
  EXPECT_TRUE(everyWindow(
      phoneHeard, kCallSeconds,
      [](const std::vector<float>& w) {
        const double ours = hopLevel(w);
        return ours > 0.02 && ours > 2 * kqtest::goertzelAmplitude(w, Baresip::kTone, kRate);
      },
      describe))
      << "what the phone decoded\n" << phone.output().right(3000).toStdString();
}

}  // namespace
