#pragma once
// The call manager registered on Kamailio (with rtpengine) from "alice"'s credentials,
// its microphone a 440 Hz tone and its playback collected, with SIPp far ends beside
// it: calling us (uac scenarios) or waiting for our call (uas scenarios). A derived fixture
// adds what its manager needs before the start (`beforeStart`) and how it is stopped
// (`stopManager`).

#include "sip/call_manager.h"

#include "../event_wait.h"
#include "../qstring_printer.h"
#include "sipp_far_end.h"
#include "tone_checks.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kqtest {

class CallManagerOnKamailio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    // Whatever microphone the call asks for is a 440 Hz tone here.
    options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
    kqtest::Playback* p = &playback;
    options.makeSink = [p](const QString&) { return kqtest::collectingSink(p); };
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    cm->setWebRtcEngine(engine.get());
    cm->iceServers = Json::array();
    cm->webSocketDefaults.sslConfiguration = peer.clientSslConfiguration();
    if (listener) cm->addListener(listener);
    beforeStart();
    if (HasFatalFailure()) return;
    QObject::connect(&cm->callEvents(), &sip::CallEventStream::published, &context,
                     [this](const bloc::CallEventPtr&) { ++published; });
    started = false;
    core::spawn(
        [](sip::CallManager* m, sip::CallManagerConfig c, bool* out, bool* done) -> QCoro::Task<> {
          *out = co_await m->startWithConfig(c);
          *done = true;
        }(cm.get(),
          sip::CallManagerConfig{peer.wssUrl(), "alice", "alice-secret", "WSS", sip::TransportType::WS, std::nullopt,
                                 std::nullopt, "1.0.0"},
          &started, &startDone),
        "start");
    ASSERT_TRUE(kqtest::waitUntil([&] { return startDone; }, 20000)) << peer.output().right(3000).toStdString();
    ASSERT_TRUE(started) << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    for (QProcess* p : {&farEnd, &secondFarEnd, &thirdFarEnd}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
    if (cm) {
      cm->terminateCalls();
      kqtest::pump(10);
      kqtest::waitUntil([&] { return cm->calls().empty(); }, 3000);
      stopManager();
      kqtest::pump(10);
    }
    sip::CallManager::setInstanceForTests(nullptr);
    cm.reset();
  }
  // The manager exists with its engine and TLS settings; it has not started yet.
  virtual void beforeStart() {}
  virtual void stopManager() {
    if (cm->ua()) cm->stop();
  }

  void startSipp(const QString& scenario, bool callsUs, bool echo = false) {
    startSippOn(farEnd, peer.sippPort(), scenario, callsUs, echo);
  }
  // Another far end beside the first, on a port of its own.
  void startSippOn(QProcess& process, quint16 port, const QString& scenario, bool callsUs, bool echo = false,
                   const QStringList& extra = {}) {
    QStringList args;
    if (callsUs) args << QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()) << "-s" << "alice";
    args << "-sf" << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(port) << "-m" << "1" << "-nostdin" << "-timeout" << sippTimeout << "-trace_msg"
         << "-message_file" << messagesLog(port);
    if (echo) args << "-mi" << "127.0.0.1" << "-mp" << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    args << extra;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(peer.runtimeDir());
    process.start("sipp", args);
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    kqtest::pump(20);
  }
  // The SIPp messages of the far end on `port`, complete once it has ended.
  QString messagesLog(quint16 port) const {
    return peer.runtimeDir() + "/sipp_messages_" + QString::number(port) + ".log";
  }
  QString sippMessages(quint16 port) const {
    QFile f(messagesLog(port));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The far end ran its scenario to the end.
  ::testing::AssertionResult farEndDone() { return done(farEnd); }
  ::testing::AssertionResult done(QProcess& process) {
    if (!kqtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000))
      return ::testing::AssertionFailure() << "SIPp still running\n" << logs();
    if (process.exitCode() != 0)
      return ::testing::AssertionFailure() << "SIPp exit " << process.exitCode() << "\n" << logs();
    return ::testing::AssertionSuccess();
  }
  std::string logs() {
    QByteArray all;
    for (quint16 port : {peer.sippPort(), peer.secondSippPort(), secondPort}) {
      QFile messages(messagesLog(port));
      if (messages.open(QIODevice::ReadOnly)) all += messages.readAll().right(5000);
    }
    return (farEnd.readAll().right(2000) + secondFarEnd.readAll().right(2000) + thirdFarEnd.readAll().right(2000) +
            all + peer.output().right(2000).toUtf8())
        .toStdString();
  }
  // Amplitude of our 440 Hz tone in what is played back over a while.
  double heard440(int ms) {
    playback.start();
    QElapsedTimer t;
    t.start();
    kqtest::waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    const std::vector<float> samples = playback.stop();
    if (samples.size() < 12000) return 0;
    return kqtest::goertzelAmplitude(samples, 440, 48000.0);
  }
  // Lets the far end's last messages settle before the next round starts one.
  void settle() { kqtest::waitUntil([] { return false; }, 300); }

  // Set by a derived fixture before SetUp: hears the manager's states from the start.
  sip::CallManagerListener* listener = nullptr;
  // How long a far end waits for a message before it gives up its scenario.
  QString sippTimeout = QStringLiteral("60s");
  kqtest::RtpEngine rtpengine;
  kqtest::KamailioPeer peer;
  kqtest::Playback playback;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::CallManager> cm;
  QObject context;
  int published = 0;
  bool started = false;
  bool startDone = false;
  QProcess farEnd;
  QProcess secondFarEnd;
  QProcess thirdFarEnd;
  quint16 secondPort = kqtest::freeUdpPort();
};

}  // namespace kqtest
