// Call set-up on the local stack of ./run.sh (scripts/local_stack.sh: Kamailio,
// rtpengine, the echo extension, the stack's own STUN server), as the program places
// a call: the call state machine gets the call button's event for the echo extension
// (600), the call manager places the call over its engine (microphone a tone, media
// on 127.0.0.1 as the stack's settings give it).
//
// Per call: press_to_invite, from the button's event to the INVITE handed to the
// secure WebSocket; offer_to_first_audio, from that INVITE (our offer) to the first
// decoded audio of the far end (our tone, played back by the echo extension), which
// holds the 300 ms the echo extension rings before it answers (time for a CANCEL);
// answer_to_first_audio, from its 200 (the answer) to that audio.
// Median and worst of 10 calls for each ICE servers setting: the stack's STUN server,
// a STUN server whose name does not resolve, and the three public servers of the
// default (none reachable from a machine without internet).

#include "bloc/call/call_bloc.h"
#include "core/coro/lifetime.h"
#include "loop_wait.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "platform/webrtc/peer_connection.h"
#include "sip/call.h"
#include "sip/call_manager.h"
#include "sip/ice_servers_setting.h"
#include "sip/rtc_session.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "stack_run.h"
#include "tone_source.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  return kqtest::spinUntil(done, timeoutMs, 5, std::chrono::microseconds(200));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Hands every message to the secure WebSocket and says when an INVITE has gone.
class StampingSocket final : public sip::SIPUASocketInterface {
 public:
  StampingSocket(std::shared_ptr<sip::SIPUAWebSocket> inner, std::function<void()> inviteSent)
      : inner_(std::move(inner)), inviteSent_(std::move(inviteSent)) {
    inner_->onconnect = [this] { onconnect(); };
    inner_->ondisconnect = [this](sip::SIPUASocketInterface*, bool error, int code, const QString& reason) {
      ondisconnect(this, error, code, reason);
    };
    inner_->ondata = [this](const QByteArray& data) { ondata(data); };
  }
  void connect() override { inner_->connect(); }
  void disconnect() override { inner_->disconnect(); }
  bool send(const QString& message) override {
    const bool sent = inner_->send(message);
    if (sent && message.startsWith(QLatin1String("INVITE "))) inviteSent_();
    return sent;
  }
  bool isConnecting() const override { return inner_->isConnecting(); }
  QString url() const override { return inner_->url(); }
  QString via_transport() const override { return inner_->via_transport(); }

 private:
  std::shared_ptr<sip::SIPUAWebSocket> inner_;
  std::function<void()> inviteSent_;
};

// The stack, started once for all the runs.
struct LocalStack {
  std::unique_ptr<kqtest::StackRun> run;
  std::map<QString, QString> conf;
  QString sipPassword;
  QString error;

  LocalStack() {
    for (int attempt = 0; attempt < 6 && !run; ++attempt) {
      auto r = std::make_unique<kqtest::StackRun>(kqtest::randomBase(24000));
      if (r->waitReady()) {
        run = std::move(r);
        break;
      }
      r->waitExit();
      if (r->process().exitCode() != 3) {
        error = QStringLiteral("the local stack did not start: ") + r->err();
        return;
      }
    }
    if (!run) {
      error = QStringLiteral("no free block of ports for the local stack");
      return;
    }
    QFile file(run->state() + QStringLiteral("/client.conf"));
    if (file.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith('#') || eq <= 0) continue;
        conf[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1)).trimmed();
      }
    }
    QFile secret(run->state() + QStringLiteral("/secrets/sip_password"));
    if (secret.open(QIODevice::ReadOnly)) sipPassword = QString::fromUtf8(secret.readAll()).trimmed();
    if (conf[QStringLiteral("KQ_SIP_WEBSOCKET_URL")].isEmpty() || sipPassword.isEmpty())
      error = QStringLiteral("the stack wrote no client configuration");
  }
  static LocalStack& once() {
    static LocalStack stack;
    return stack;
  }
};

void BM_CallSetupOnTheLocalStack(benchmark::State& state, const char* which) {
  LocalStack& stack = LocalStack::once();
  if (!stack.error.isEmpty()) {
    state.SkipWithError(stack.error.toStdString().c_str());
    return;
  }
  const QString setting = QString::fromLatin1(which) == QLatin1String("stack")
                              ? stack.conf[QStringLiteral("KQ_ICE_SERVERS")]
                              : QString::fromLatin1(which);

  webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
  options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
  options.localAddresses = {stack.conf[QStringLiteral("KQ_MEDIA_LOCAL_ADDRESSES")]};
  webrtc::gst::GstWebRtcEngine engine(options);

  QElapsedTimer clock;
  std::map<std::string, double> at;
  auto stamp = [&](const std::string& step) {
    if (!at.count(step)) at[step] = double(clock.nsecsElapsed()) / 1e6;
  };

  sip::CallManager manager;
  sip::CallManager::setInstanceForTests(&manager);
  manager.setWebRtcEngine(&engine);
  manager.iceServers = setting == QLatin1String("default") ? manager.iceServers : sip::parseIceServers(setting);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> cas = ssl.caCertificates();
  cas << QSslCertificate::fromPath(stack.conf[QStringLiteral("KQ_TRUSTED_CA_FILE")]);
  ssl.setCaCertificates(cas);
  manager.webSocketDefaults.sslConfiguration = ssl;
  manager.socketFactory = [&](const sip::CallManagerConfig& c) -> std::shared_ptr<sip::SIPUASocketInterface> {
    sip::WebSocketSettings ws = manager.webSocketDefaults;
    ws.pingInterval = 20000;
    return std::make_shared<StampingSocket>(std::make_shared<sip::SIPUAWebSocket>(c.endpoint, ws),
                                            [&] { stamp("invite"); });
  };
  bool started = false;
  bool startDone = false;
  core::spawn(
      [](sip::CallManager* m, sip::CallManagerConfig c, bool* out, bool* done) -> QCoro::Task<> {
        *out = co_await m->startWithConfig(c);
        *done = true;
      }(&manager,
        sip::CallManagerConfig{stack.conf[QStringLiteral("KQ_SIP_WEBSOCKET_URL")], QStringLiteral("demo"), stack.sipPassword,
                               QStringLiteral("WSS"), sip::TransportType::WS, std::nullopt, std::nullopt,
                               QStringLiteral("1.0.0")},
        &started, &startDone),
      "start");
  if (!spinUntil([&] { return startDone; }, 40000) || !started) {
    state.SkipWithError("the call manager did not register on the stack");
    sip::CallManager::setInstanceForTests(nullptr);
    return;
  }

  bloc::CallBlocPorts ports;
  ports.user.storedUser = [] {
    auth::User u;
    u.id = QStringLiteral("demo-user");
    u.extension = QStringLiteral("1001");
    return std::optional<auth::User>(u);
  };
  auto callBloc = std::make_unique<bloc::CallBloc>(manager, std::move(ports), nullptr);

  std::map<std::string, std::vector<double>> steps;
  QObject context;
  for (auto _ : state) {
    at.clear();
    QMetaObject::Connection audio;
    QObject::connect(&manager.callEvents(), &sip::CallEventStream::published, &context, [&](const bloc::CallEventPtr& e) {
      if (sip::CallEventStream::as<sip::EventCallAccepted>(e)) stamp("answer");
      if (audio || manager.calls().empty()) return;
      const auto& call = manager.calls().front().second;
      if (!call->session || !call->session->connection()) return;
      audio = QObject::connect(call->session->connection(), &webrtc::PeerConnection::remoteAudioStarted, &context,
                               [&] { stamp("first_audio"); });
    });
    clock.start();
    callBloc->add(bloc::OnMakeCallEvent(Json{{"number", "600"}}));
    const bool up = spinUntil([&] { return at.count("first_audio") > 0; }, 15000);
    QObject::disconnect(&manager.callEvents(), nullptr, &context, nullptr);
    if (!up) {
      for (const auto& [step, ms] : at) std::fprintf(stderr, "reached %s at %.1f ms\n", step.c_str(), ms);
      state.SkipWithError("the call did not come up");
      break;
    }
    const double pressToInvite = at["invite"];
    const double offerToAudio = at["first_audio"] - at["invite"];
    state.SetIterationTime(pressToInvite / 1000.0);
    steps["press_to_invite"].push_back(pressToInvite);
    steps["offer_to_first_audio"].push_back(offerToAudio);
    if (at.count("answer")) steps["answer_to_first_audio"].push_back(at["first_audio"] - at["answer"]);
    std::fprintf(stderr, "call %zu: press_to_invite %.1f ms, offer_to_first_audio %.1f ms\n", steps["press_to_invite"].size(),
                 pressToInvite, offerToAudio);
    manager.terminateCalls();
    spinUntil([&] { return manager.calls().empty(); }, 5000);
    // Past the call button's guard against a second press (2 s).
    spinUntil([] { return false; }, 2100);
  }
  std::fprintf(stderr, "ICE servers \"%s\"\n%-22s %10s %10s\n", setting.toUtf8().constData(), "step", "median ms",
               "worst ms");
  for (const auto& [step, v] : steps) {
    state.counters[step + "_ms_median"] = median(v);
    state.counters[step + "_ms_worst"] = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    std::fprintf(stderr, "%-22s %10.1f %10.1f\n", step.c_str(), median(v), state.counters[step + "_ms_worst"].value);
  }
  callBloc.reset();
  manager.stop();
  spinUntil([] { return false; }, 300);
  sip::CallManager::setInstanceForTests(nullptr);
}
BENCHMARK_CAPTURE(BM_CallSetupOnTheLocalStack, stack_stun, "stack")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_CallSetupOnTheLocalStack, unresolvable_stun, "stun:stun.invalid:3478")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_CallSetupOnTheLocalStack, default_public_stun, "default")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
