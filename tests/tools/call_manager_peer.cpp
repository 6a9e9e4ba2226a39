// The call manager, kept registered by the registration manager, in its own
// process (and so in whatever network namespace it was started in), driven by
// JSON lines on stdin and reporting JSON lines on stdout. The test moves the
// process's address and turns the connectivity source off and on, as the
// connectivity monitor would.
//
// The microphone is a sine tone (--tone <Hz>); playback is collected for analysis.
// Requests carry an "id" that their reply repeats; events carry none.
//
//   {"id":1,"cmd":"start"}                   -> {"id":1,"ok":true}, then {"event":"started","ok":..}
//   {"id":2,"cmd":"call","target":"2125550100"} -> {"id":2,"ok":true}
//   {"id":3,"cmd":"mute"} / {"cmd":"unmute"} -> {"id":3,"ok":true}
//   {"id":4,"cmd":"hangup"}                  -> {"id":4,"ok":true}
//   {"id":5,"cmd":"online","value":false}    -> {"id":5,"ok":true} (the connectivity source)
//   {"id":6,"cmd":"measure","ms":500}        -> {"id":6,"samples":n,"amplitudes":{"440":..},"rms":..}
//   {"id":7,"cmd":"state"}                   -> {"id":7,"registered":..,"calls":n,"muted":..,"ufrag":"..",
//                                                "ice":"connected"}
//   events: ready, started {ok}, registered, registration-failed, transport {state}, call {state},
//           reconnect (the user agent asked for the calls' recovery), audio-refreshed (its end)
//
// A request that cannot be done is answered {"id":..,"ok":false,"error":".."}.

#include "../platform/webrtc/tools/tone_source.h"
#include "../support/lsan_suppressions.h"
#include "json_line_peer.h"

#include "core/coro/lifetime.h"
#include "core/json.h"
#include "core/lifecycle/manual_sleep_state.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "platform/webrtc/peer_connection.h"
#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/log_hook.h"
#include "sip/registration_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"

#include <QRegularExpression>

#include <memory>

namespace {

using kqtest::peer::emit;

class Peer final : public sip::CallManagerListener {
 public:
  explicit Peer(const kqtest::peer::Options& s) : settings_(s) {
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    const QString tone = QStringLiteral("tone:%1").arg(s.toneHz);
    // Whatever microphone the call manager asks for is the tone.
    options.makeSource = [tone](const QString&) { return kqtest::makeToneSource(tone); };
    if (s.anyAddress) options.localAddresses.clear();
    kqtest::Playback* p = &playback_;
    options.makeSink = [p](const QString&) { return kqtest::collectingSink(p); };
    engine_ = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);

    cm_.webSocketDefaults.sslConfiguration = kqtest::peer::trustOnly(s.caPath);
    cm_.setWebRtcEngine(engine_.get());
    cm_.setConnectivity(&net_);
    cm_.iceServers = Json::array();
    sip::CallManager::setInstanceForTests(&cm_);

    rm_.setCallManager(&cm_);
    rm_.setConnectivity(&net_);
    rm_.setSleepSource(&sleep_);
    rm_.setSignedInFlag(&signedIn_);
    rm_.endpointSetting = s.wssUrl;
    sip::CallManagerStartHook hook;
    hook.listenersForStart = [this] { return std::vector<sip::CallManagerListener*>{this}; };
    rm_.installInto(hook);
    hook.handleReconnectToCall = [this] {
      emit(Json{{"event", "reconnect"}});
      cm_.handleReconnectToCall();
    };
    cm_.setStartHook(std::move(hook));
  }

  ~Peer() override { sip::CallManager::setInstanceForTests(nullptr); }

  void shutDown() {
    cm_.terminateCalls();
    rm_.stop();
  }

  // CallManagerListener.
  void callStateChanged(sip::Call& call, const sip::CallManagerState& s) override {
    emit(Json{{"event", "call"}, {"state", sip::toString(s.state).mid(14).toStdString()}});
    auto* pc = call.peerConnection();
    if (pc && pc != watched_) {
      watched_ = pc;
      QObject::connect(pc, &webrtc::PeerConnection::iceConnectionStateChanged, pc, [](webrtc::IceConnectionState st) {
        emit(Json{{"event", "ice"}, {"state", webrtc::toText(st).toStdString()}});
      });
    }
  }
  void transportStateChanged(const sip::TransportState& s) override {
    emit(Json{{"event", "transport"}, {"state", sip::toString(s.state).mid(19).toStdString()}});
  }
  void registrationStateChanged(const sip::RegistrationState& s) override {
    if (s.state == sip::RegistrationStateEnum::REGISTERED) emit(Json{{"event", "registered"}});
    if (s.state == sip::RegistrationStateEnum::REGISTRATION_FAILED) emit(Json{{"event", "registration-failed"}});
  }

  void handle(const kqtest::peer::Request& r) {
    const Json& request = r.body;
    const std::string& cmd = r.cmd;
    const auto call = cm_.activeCall();
    if (cmd == "start") {
      sip::CallManagerConfig c{settings_.wssUrl, settings_.user, settings_.password, "WSS",
                               sip::TransportType::WS, std::nullopt, std::nullopt, "1.0.0"};
      core::spawn(
          [](sip::CallManager* m, sip::CallManagerConfig c) -> QCoro::Task<> {
            const bool ok = co_await m->startWithConfig(c);
            emit(Json{{"event", "started"}, {"ok", ok}});
          }(&cm_, c),
          "start");
      r.ok();
    } else if (cmd == "call") {
      Json participant = Json::object();
      participant["number"] = request.value("target", std::string());
      core::spawn(cm_.call(participant).then([](bool) {}), "call");
      r.ok();
    } else if (cmd == "mute" || cmd == "unmute") {
      if (!call) return r.refuse("no call");
      if (cmd == "mute")
        call->mute();
      else
        call->unmute();
      r.ok();
    } else if (cmd == "hangup") {
      if (!call) return r.refuse("no call");
      core::spawn(call->hangup(), "hangup");
      r.ok();
    } else if (cmd == "online") {
      net_.setOnline(request.value("value", true));
      r.ok();
    } else if (cmd == "measure") {
      kqtest::peer::measure(playback_, r);
    } else if (cmd == "state") {
      Json state{{"registered", cm_.ua() && cm_.ua()->isRegistered()}, {"calls", cm_.calls().size()}};
      if (call) {
        state["muted"] = call->isMuted();
        if (auto* pc = call->peerConnection()) {
          state["ice"] = webrtc::toText(pc->iceConnectionState()).toStdString();
          static const QRegularExpression ufrag(QStringLiteral("a=ice-ufrag:(\\S+)"));
          static const QRegularExpression fingerprint(QStringLiteral("a=fingerprint:\\S+ (\\S+)"));
          static const QRegularExpression setup(QStringLiteral("a=setup:(\\S+)"));
          if (const auto local = pc->localDescription()) {
            state["ufrag"] = ufrag.match(local->sdp).captured(1).toStdString();
            state["fingerprint"] = fingerprint.match(local->sdp).captured(1).toStdString();
            state["setup"] = setup.match(local->sdp).captured(1).toStdString();
          }
          if (const auto remote = pc->remoteDescription()) {
            state["remoteFingerprint"] = fingerprint.match(remote->sdp).captured(1).toStdString();
            state["remoteSetup"] = setup.match(remote->sdp).captured(1).toStdString();
          }
        }
      }
      r.reply(state);
    } else {
      r.refuse("unknown cmd: " + cmd);
    }
  }

 private:

  kqtest::peer::Options settings_;
  kqtest::Playback playback_;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine_;
  sip::ManualConnectivitySource net_;
  core::lifecycle::ManualSleepStateSource sleep_;
  core::lifecycle::ManualSignedInFlag signedIn_{true};
  sip::CallManager cm_;
  sip::RegistrationManager rm_;
  webrtc::PeerConnection* watched_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  kqtest::peer::addOptions(parser);
  parser.addOption({"trace", "report the call manager's log lines as events"});
  parser.process(app);

  // The recovery's end, for the driver's timing.
  // With --trace the recovery's own lines come too, as "log" events.
  static bool traced = false;
  traced = parser.isSet("trace");
  sip::setLogSink([](sip::LogLevel, const QString& m) {
    if (m.contains(QLatin1String("_reapplyRemoteAudioStreams - Completed audio refresh")))
      emit(Json{{"event", "audio-refreshed"}});
    if (traced && (m.startsWith(QLatin1String("CallManager")) || m.contains(QLatin1String("renegotiate")) ||
                   m.contains(QLatin1String("ICE"))) && !m.contains(QLatin1String("hasActiveCalls")))
      emit(Json{{"event", "log"}, {"text", m.toStdString()}});
  });

  auto peer = std::make_unique<Peer>(kqtest::peer::options(parser));
  emit(Json{{"event", "ready"}});
  const int rc = kqtest::peer::serve(
      app, [&](const Json& line) { kqtest::peer::handleRequest(line, [&](const auto& r) { peer->handle(r); }); },
      [&] { peer->shutDown(); }, 500);
  sip::setLogSink(nullptr);
  peer.reset();
  return rc;
}
