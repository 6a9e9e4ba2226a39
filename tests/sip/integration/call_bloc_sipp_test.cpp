// The call state machine on the real call manager, registered on Kamailio (with
// rtpengine) and talking to SIPp far ends: the states an outgoing and an incoming call
// go through, a decline, and the end of one of two calls.

#include "bloc/call/call_bloc.h"
#include "sip/call_manager.h"
#include "utils/user_locale_provider.h"

#include "../event_wait.h"
#include "../qstring_printer.h"
#include "sipp_far_end.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using kqtest::waitUntil;
using sip::CallStateEnum;
using namespace std::chrono_literals;

class StateLog final : public sip::CallManagerListener {
 public:
  void callStateChanged(sip::Call& call, const sip::CallManagerState& state) override {
    states << sip::toString(state.state).mid(14);
    last = &call;
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState& s) override { registration << sip::toString(s.state); }
  QStringList states;
  QStringList registration;
  sip::Call* last = nullptr;
};

class CallBlocSippBase : public ::testing::Test {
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
    cm->addListener(&log);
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
    ASSERT_TRUE(waitUntil([&] { return startDone; }, 20000)) << peer.output().right(3000).toStdString();
    ASSERT_TRUE(started) << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    for (QProcess* p : {&farEnd, &secondFarEnd}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
    if (cm) {
      cm->terminateCalls();
      kqtest::pump(10);
      waitUntil([&] { return cm->calls().empty(); }, 3000);
      if (cm->ua()) cm->stop();
      kqtest::pump(10);
    }
    sip::CallManager::setInstanceForTests(nullptr);
    cm.reset();
  }
  void startSipp(const QString& scenario, bool callsUs, bool echo = false) {
    startSippOn(farEnd, peer.sippPort(), scenario, callsUs, echo);
  }
  // Another far end beside the first, on a port of its own (it only calls us).
  void startSippOn(QProcess& process, quint16 port, const QString& scenario, bool callsUs, bool echo = false) {
    QProcess& farEnd = process;
    QStringList args;
    if (callsUs) args << QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()) << "-s" << "alice";
    args << "-sf" << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(port) << "-m" << "1" << "-nostdin" << "-timeout" << "60s" << "-trace_msg"
         << "-message_file" << peer.runtimeDir() + "/sipp_messages_" + QString::number(port) + ".log";
    if (echo) args << "-mi" << "127.0.0.1" << "-mp" << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
    kqtest::pump(20);
  }
  ::testing::AssertionResult farEndDone() { return done(farEnd); }
  ::testing::AssertionResult done(QProcess& farEnd) {
    if (!waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 30000))
      return ::testing::AssertionFailure() << "SIPp still running\n" << logs();
    if (farEnd.exitCode() != 0) return ::testing::AssertionFailure() << "SIPp exit " << farEnd.exitCode() << "\n" << logs();
    return ::testing::AssertionSuccess();
  }
  std::string logs() {
    QByteArray all;
    for (quint16 port : {peer.sippPort(), secondPort}) {
      QFile messages(peer.runtimeDir() + "/sipp_messages_" + QString::number(port) + ".log");
      if (messages.open(QIODevice::ReadOnly)) all += messages.readAll().right(5000);
    }
    return (farEnd.readAll().right(2000) + secondFarEnd.readAll().right(2000) + all +
            peer.output().right(2000).toUtf8())
        .toStdString();
  }
  // Amplitude of our 440 Hz tone in what is played back over a while.
  double heard440(int ms) {
    {
      std::lock_guard lock(playback.mutex);
      playback.samples.clear();
      playback.collecting = true;
    }
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    std::lock_guard lock(playback.mutex);
    playback.collecting = false;
    if (playback.samples.size() < 12000) return 0;
    return kqtest::goertzelAmplitude(playback.samples, 440, 48000.0);
  }

  // Lets the far end's last messages settle before the next round starts one.
  void settle() { kqtest::waitUntil([] { return false; }, 300); }

  kqtest::RtpEngine rtpengine;
  kqtest::KamailioPeer peer;
  kqtest::Playback playback;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::CallManager> cm;
  StateLog log;
  QObject context;
  int published = 0;
  bool started = false;
  bool startDone = false;
  QProcess farEnd;
  QProcess secondFarEnd;
  quint16 secondPort = kqtest::freeUdpPort();
};


struct UsLocale final : utils::UserLocaleProvider {
  QString sourceLocale() const override { return QStringLiteral("en-US"); }
};

class CallBlocSipp : public CallBlocSippBase {
 protected:
  void SetUp() override {
    utils::UserLocaleProvider::setCurrent(&locale);
    CallBlocSippBase::SetUp();
    if (HasFatalFailure()) return;
    bloc::CallBlocPorts ports;
    ports.user.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u-1");
      u.extension = QStringLiteral("1001");
      return std::optional<auth::User>(u);
    };
    // The back end's record of the call comes late: the confirmed state must not wait.
    ports.lookups.queryCallData = [this](bloc::CallPtr) -> QCoro::Task<std::optional<graphql::CallIdFragment>> {
      co_await core::time::sleep(1500ms);
      recordFound = true;
      graphql::CallIdFragment f;
      f.id = QStringLiteral("cdr-e2e");
      f.callId = QStringLiteral("orvix-e2e");
      f.direction = graphql::CallDirection::OUTBOUND;
      co_return f;
    };
    bloc = std::make_unique<bloc::CallBloc>(*cm, ports);
    bloc->listen(&context, [this](const bloc::CallBlocState& s) {
      states << s.typeName();
      if (s.is<bloc::CallConfirmedState>() && confirmedBeforeRecord < 0) confirmedBeforeRecord = recordFound ? 0 : 1;
    });
  }
  void TearDown() override {
    bloc.reset();
    CallBlocSippBase::TearDown();
    utils::UserLocaleProvider::setCurrent(nullptr);
  }
  // The states from the first of `from` on, with repeats of one state folded.
  QStringList trail() const {
    QStringList out;
    for (const auto& s : states)
      if (out.isEmpty() || out.back() != s) out << s;
    return out;
  }

  UsLocale locale;
  std::unique_ptr<bloc::CallBloc> bloc;
  QStringList states;
  bool recordFound = false;
  int confirmedBeforeRecord = -1;
};

// Connecting, accepted, confirmed before the record is found, hold (the copy, then
// connected), hang-up, reset and initial.
TEST_F(CallBlocSipp, OutgoingCallThroughItsStates) {
  startSipp("uas_hold_once.xml", false, true);
  bloc->add(bloc::OnMakeCallEvent(Json{{"number", "2125550100"}}));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  EXPECT_EQ(confirmedBeforeRecord, 1);
  const auto call = bloc->state()->call;
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::OUTBOUND);
  QStringList seen = trail();
  EXPECT_EQ(seen.first(), "CallConnectingState") << seen.join(",").toStdString();
  EXPECT_TRUE(seen.contains("CallAcceptedState")) << seen.join(",").toStdString();
  ASSERT_TRUE(waitUntil([&] { return recordFound && call->cdrCallId == "cdr-e2e"; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*call); }, 10000));
  kqtest::waitUntil([] { return false; }, 1100);  // past the guard of the call request
  states.clear();
  bloc->add(bloc::OnHoldCallEvent(call));
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.first(), "CallConfirmedState");  // the copy, at once
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectedState>(); }, 10000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return call->isOnHold(); }, 10000)) << logs();
  states.clear();
  bloc->add(bloc::OnHangupCallEvent(call));
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 10000)) << logs();
  kqtest::pump(20);
  EXPECT_EQ(trail(), (QStringList{"CallInitialState", "CallResetState", "CallInitialState"}))
      << states.join(",").toStdString();
  EXPECT_TRUE(farEndDone());
}

TEST_F(CallBlocSipp, IncomingCallAcceptedAndConfirmed) {
  startSipp("uac_echo.xml", true, true);
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectingState>(); }, 15000)) << logs();
  const auto call = bloc->state()->call;
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::INBOUND);
  bloc->add(bloc::OnAcceptCallEvent(call));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  EXPECT_TRUE(trail().contains("CallAcceptedState")) << states.join(",").toStdString();
  // The far end hangs up after a few seconds.
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallInitialState>() && cm->calls().empty(); }, 20000))
      << logs();
  EXPECT_TRUE(trail().contains("CallResetState"));
  EXPECT_TRUE(farEndDone());
}

TEST_F(CallBlocSipp, DeclineSendsBusy) {
  startSipp("uac_expect_busy.xml", true);
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectingState>(); }, 15000)) << logs();
  bloc->add(bloc::OnDeclineCallEvent(bloc->state()->call));
  EXPECT_TRUE(bloc->state().is<bloc::CallInitialState>());
  EXPECT_TRUE(farEndDone());  // it received 486
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
}

// Of two calls, the end of the answered one leaves the first one connected.
TEST_F(CallBlocSipp, EndOfOneOfTwoCallsLeavesTheOtherConnected) {
  startSipp("uas_hold_take.xml", false, true);
  bloc->add(bloc::OnMakeCallEvent(Json{{"number", "2125550101"}}));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  const auto first = bloc->state()->call;
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  startSippOn(secondFarEnd, secondPort, "uac_echo.xml", true);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2; }, 15000)) << logs();
  const auto second = cm->callList.front();
  bloc->add(bloc::OnHoldCallAndAcceptCallEvent(second));
  ASSERT_TRUE(waitUntil([&] { return second->isConfirmed && first->isOnHold(); }, 15000)) << logs();
  // The second caller hangs up.
  ASSERT_TRUE(waitUntil([&] { return second->isEnded; }, 20000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectedState>() && bloc->state()->call == first; },
                        10000))
      << bloc->state().typeName().toStdString();
  EXPECT_TRUE(done(secondFarEnd));
  bloc->add(bloc::OnHangupCallEvent(first));
  EXPECT_TRUE(farEndDone());
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
}

}  // namespace
