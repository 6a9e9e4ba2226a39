// One of our whole stacks (user agent, call session, WebRTC engine) in its own
// process, driven by JSON lines on stdin and reporting JSON lines on stdout, so
// that call tests can put two independent stacks on the two ends of a call.
//
// The microphone is a sine tone (--tone <Hz>); playback is collected for analysis
// instead of being heard. Requests carry an "id" that their reply repeats; events
// carry none.
//
//   {"id":1,"cmd":"register"}                       -> {"id":1,"ok":true}, then {"event":"registered"}
//   {"id":2,"cmd":"call","target":"bob","anonymous":false} -> {"id":2,"ok":true}
//   {"id":3,"cmd":"answer"}                         -> {"id":3,"ok":true}
//   {"id":4,"cmd":"hangup","status":486}            -> {"id":4,"ok":true} (status optional)
//   {"id":5,"cmd":"measure","ms":500}               -> {"id":5,"samples":n,"amplitudes":{"440":..,"880":..}}
//   {"id":6,"cmd":"state"}                          -> {"id":6,"registered":true,"status":9,"sessions":1,
//                                                       "hold":{"local":..,"remote":..},"muted":{"audio":..,"video":..}}
//   {"id":7,"cmd":"hold","update":false}            -> {"id":7,"ok":true} (update: by UPDATE, else re-INVITE)
//   {"id":8,"cmd":"unhold","update":false}          -> {"id":8,"ok":true}, then {"event":"resumed"} once answered
//   {"id":9,"cmd":"mute"} / {"cmd":"unmute"}        -> {"id":9,"ok":true}
//   {"id":10,"cmd":"dtmf","tones":"1#9"}            -> {"id":10,"ok":true}
//   events: ready, registered, registration-failed {cause}, incoming {user, display},
//           progress {originator, code}, accepted, confirmed,
//           ended {originator, cause}, failed {originator, cause, code},
//           hold {originator}, unhold {originator}, muted, unmuted, dtmf {tone} (received), info
//
// "measure" also reports the level of what was heard as "rms".
//
// A request that cannot be done is answered {"id":..,"ok":false,"error":".."}.

#include "../platform/webrtc/tools/tone_source.h"
#include "../support/lsan_suppressions.h"
#include "json_line_peer.h"

#include "core/coro/lifetime.h"
#include "core/json.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/event_manager/events.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"

#include <memory>

namespace {

using kqtest::peer::emit;

Json causeJson(const sip::ErrorCause& c) { return Json(c.cause.toStdString()); }

// Keeps one user agent and the one call that commands act on. Requests enter through handle(),
// while results that take time leave as events from the listeners set up in the constructor. An
// outgoing call and an incoming one share the same session_ slot, so the later commands need not
// know which side started the call.
class Peer {
 public:
  Peer(const kqtest::peer::Options& s, const QString& domain) : tone_(QStringLiteral("tone:%1").arg(s.toneHz)) {
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    // Every interface of the process's network (namespace) when asked.
    if (s.anyAddress) options.localAddresses.clear();
    // The sink factory keeps a raw pointer, so playback_ must outlive the engine; its place before
    // engine_ in the member list ensures that.
    kqtest::Playback* p = &playback_;
    options.makeSink = [p](const QString&) { return kqtest::collectingSink(p); };
    engine_ = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);

    sip::WebSocketSettings ws;
    ws.sslConfiguration = kqtest::peer::trustOnly(s.caPath);
    sip::config::Given g;
    g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(s.wssUrl, ws)};
    g.uri = "sip:" + s.user + "@" + domain;
    g.password = s.password;
    g.register_expires = 600;
    g.transport_type = sip::TransportType::WS;
    g.ice_gathering_timeout = 2000;
    ua_ = std::make_unique<sip::UA>(g);
    ua_->setWebRtcEngine(engine_.get());

    // One handler set serves both directions: "call" passes it in the call options, and the
    // new-session listener below adds it to incoming sessions. A handler added here therefore
    // reports for both.
    events_ = std::make_shared<sip::EventManager>();
    events_->on<sip::EventCallProgress>([](const sip::EventCallProgress& e) {
      Json j{{"event", "progress"}, {"originator", e.originator.toStdString()}};
      // The code is left out of the event when there is no response or the response has no status,
      // so the driver must treat it as optional.
      if (e.response && e.response->status_code) j["code"] = *e.response->status_code;
      emit(j);
    });
    events_->on<sip::EventCallAccepted>([](const auto&) { emit(Json{{"event", "accepted"}}); });
    events_->on<sip::EventCallConfirmed>([](const auto&) { emit(Json{{"event", "confirmed"}}); });
    events_->on<sip::EventCallEnded>([](const sip::EventCallEnded& e) {
      emit(Json{{"event", "ended"}, {"originator", e.originator.toStdString()}, {"cause", causeJson(e.cause)}});
    });
    events_->on<sip::EventCallFailed>([](const sip::EventCallFailed& e) {
      Json j{{"event", "failed"}, {"originator", e.originator.toStdString()}, {"cause", causeJson(e.cause)}};
      // A failure whose cause has no status code is reported with its cause text alone.
      if (e.cause.status_code) j["code"] = *e.cause.status_code;
      emit(j);
    });
    events_->on<sip::EventCallHold>([](const sip::EventCallHold& e) {
      emit(Json{{"event", "hold"}, {"originator", e.originator.toStdString()}});
    });
    events_->on<sip::EventCallUnhold>([](const sip::EventCallUnhold& e) {
      emit(Json{{"event", "unhold"}, {"originator", e.originator.toStdString()}});
    });
    events_->on<sip::EventCallMuted>([](const auto&) { emit(Json{{"event", "muted"}}); });
    events_->on<sip::EventCallUnmuted>([](const auto&) { emit(Json{{"event", "unmuted"}}); });
    events_->on<sip::EventNewDTMF>([](const sip::EventNewDTMF& e) {
      // An event without a request is not reported.
      if (e.request) emit(Json{{"event", "dtmf"}, {"tone", e.tone.toStdString()}});
    });
    events_->on<sip::EventNewInfo>([](const auto&) { emit(Json{{"event", "info"}}); });
    // These listeners are in place before "register" starts the user agent, so the first
    // connection and registration results are reported too.
    ua_->on<sip::EventRegistered>([](const auto&) { emit(Json{{"event", "registered"}}); });
    ua_->on<sip::EventSocketConnected>([](const auto&) { emit(Json{{"event", "connected"}}); });
    ua_->on<sip::EventRegistrationFailed>([](const sip::EventRegistrationFailed& e) {
      emit(Json{{"event", "registration-failed"}, {"cause", causeJson(e.cause)}});
    });
    // Sessions this side starts are skipped, because "call" stores the session that ua_->call()
    // returns. A remote session replaces whatever session_ held, so later commands act on the
    // newest incoming call.
    ua_->on<sip::EventNewRTCSession>([this](const sip::EventNewRTCSession& e) {
      if (e.originator != QLatin1String("remote")) return;
      session_ = e.session;
      // The handlers go on before "incoming" is emitted, so they are already listening when the
      // driver reacts with "answer" or "hangup".
      session_->addAllEventHandlers(*events_);
      Json j{{"event", "incoming"}};
      if (session_->remoteIdentity) {
        // A missing display name or user becomes an empty string, but both keys are absent when
        // the session has no remote identity.
        j["display"] = session_->remoteIdentity->displayName().value_or(QString()).toStdString();
        j["user"] = session_->remoteIdentity->uri().user.value_or(QString()).toStdString();
      }
      emit(j);
    });
  }

  ~Peer() { shutDown(); }

  // Called when stdin closes and again from the destructor. The first pass clears session_, so a
  // second one has no call to terminate and just stops the user agent again. The call is
  // terminated before the user agent is stopped, while the stack that has to signal its end is
  // still running.
  void shutDown() {
    if (!ua_) return;
    if (session_ && !session_->isEnded()) session_->terminate();
    session_.reset();
    ua_->stop();
  }

  // Runs one command. "ok" means that the command was accepted, not that its effect is complete:
  // registration, answering and hold report their outcome as events. Something thrown here is
  // turned into a refusal by handleRequest, so a branch needs no catch of its own.
  void handle(const kqtest::peer::Request& r) {
    const Json& request = r.body;
    const std::string& cmd = r.cmd;
    if (cmd == "register") {
      ua_->start();
      r.ok();
    } else if (cmd == "call") {
      // session_ still points to a call after it has ended, so a null check alone would block
      // every call after the first.
      if (session_ && !session_->isEnded()) return r.refuse("a call is in progress");
      sip::CallOptions options;
      options.eventHandlers = events_;
      options.anonymous = request.value("anonymous", false);
      // The device id carries the tone, for example "tone:440" with the default option, and so
      // picks the sine source as the microphone.
      options.mediaConstraints = Json{{"audio", Json{{"deviceId", tone_.toStdString()}}}, {"video", false}};
      options.pcConfig = Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}};
      session_ = ua_->call(Json{{"number", request.value("target", std::string())}}, options);
      r.ok();
    } else if (cmd == "answer") {
      if (!session_ || session_->isEnded()) return r.refuse("no call to answer");
      sip::AnswerOptions options;
      options.mediaConstraints = Json{{"audio", Json{{"deviceId", tone_.toStdString()}}}, {"video", false}};
      // answer() is a coroutine, so it is spawned and the reply goes out without waiting for it to
      // finish.
      core::spawn(session_->answer(options), "answer");
      r.ok();
    } else if (cmd == "hangup") {
      if (!session_ || session_->isEnded()) return r.refuse("no call to hang up");
      sip::TerminateOptions o;
      // The status is set only when the request has one: {"status":486} passes 486, while a
      // request without it leaves the field unset and the choice to terminate().
      if (request.contains("status")) o.status_code = request.value("status", 0);
      session_->terminate(o);
      r.ok();
    } else if (cmd == "hold" || cmd == "unhold") {
      if (!session_ || session_->isEnded()) return r.refuse("no call");
      sip::HoldOptions o;
      o.useUpdate = request.value("update", false);
      // Both calls return false when the change cannot start, which becomes a refusal. Only unhold
      // takes a callback here, and it emits "resumed".
      const bool started = cmd == "hold" ? session_->hold(o)
                                         : session_->unhold(o, [] { emit(Json{{"event", "resumed"}}); });
      if (!started) return r.refuse(cmd + " refused");
      r.ok();
    } else if (cmd == "mute" || cmd == "unmute") {
      if (!session_ || session_->isEnded()) return r.refuse("no call");
      if (cmd == "mute")
        session_->mute();
      else
        session_->unmute();
      r.ok();
    } else if (cmd == "dtmf") {
      if (!session_ || session_->isEnded()) return r.refuse("no call");
      session_->sendDTMF(QString::fromStdString(request.value("tones", std::string())));
      r.ok();
    } else if (cmd == "renegotiate") {
      if (!session_ || session_->isEnded()) return r.refuse("no call");
      sip::FreshMediaOptions o;
      // A request may name another device: "device":"tone:880" changes the microphone's tone
      // during the call, and without it the peer's own tone is asked for again. An ICE restart is
      // the default unless "iceRestart" is false.
      o.mediaConstraints = Json{{"audio", Json{{"deviceId", request.value("device", tone_.toStdString())}}}};
      const bool started = session_->renegotiate([](const auto&) { emit(Json{{"event", "renegotiated"}}); },
                                                 request.value("iceRestart", true), o);
      if (!started) return r.refuse("renegotiate refused");
      r.ok();
    } else if (cmd == "refresh") {
      if (!session_ || session_->isEnded()) return r.refuse("no call");
      // The session is a parameter and not a capture, because parameters are copied into the
      // coroutine's frame while captures would die with the temporary lambda. The copy also keeps
      // the session alive across co_await, even if session_ is replaced meanwhile.
      core::spawn([](std::shared_ptr<sip::RTCSession> s) -> QCoro::Task<void> {
        co_await s->refreshAudioTracks();
        emit(Json{{"event", "refreshed"}});
      }(session_), "refresh");
      r.ok();
    } else if (cmd == "reconnect") {
      // A network change: the old connection is gone with its address.
      ua_->transport()->disconnect();
      // Just the signalling transport is cycled; session_ is left as it is, so the call can be
      // examined after the reconnection.
      ua_->transport()->connect();
      r.ok();
    } else if (cmd == "measure") {
      // The reply comes from a timer after the listening time, so replies to later requests can
      // overtake it and the driver has to match them by id.
      kqtest::peer::measure(playback_, r);
    } else if (cmd == "state") {
      // A status of -1 means that no session is held. An ended call stays in session_ until it is
      // replaced or the peer shuts down, so its last status can still be read.
      Json state{{"registered", ua_->isRegistered()},
                 {"status", session_ ? int(session_->status()) : -1},
                 {"sessions", ua_->sessionCount()}};
      if (session_) {
        state["hold"] = session_->isOnHold();
        state["muted"] = session_->isMuted();
      }
      r.reply(state);
    } else {
      r.refuse("unknown cmd: " + cmd);
    }
  }

 private:

  // Used as the audio device id for both outgoing and answered calls.
  QString tone_;
  kqtest::Playback playback_;
  // Members are destroyed in reverse order, so session_ and ua_ go before the engine they use, and
  // the engine before playback_. Keep this order when adding members.
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine_;
  std::unique_ptr<sip::UA> ua_;
  std::shared_ptr<sip::EventManager> events_;
  std::shared_ptr<sip::RTCSession> session_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  kqtest::peer::addOptions(parser);
  parser.addOption({"domain", "SIP domain", "domain", "127.0.0.1"});
  parser.process(app);

  auto peer = std::make_unique<Peer>(kqtest::peer::options(parser), parser.value("domain"));
  // Emitted once the stack is built and its listeners are attached. Requests written earlier wait
  // in the pipe until serve() starts reading.
  emit(Json{{"event", "ready"}});
  // The driver gone: the call ends and the stack unregisters before leaving.
  const int rc = kqtest::peer::serve(
      app, [&](const Json& line) { kqtest::peer::handleRequest(line, [&](const auto& r) { peer->handle(r); }); },
      [&] { peer->shutDown(); }, 300);
  // The event loop has ended by now, after the delay that let the last messages out, and the stack
  // is destroyed while app still exists.
  peer.reset();
  return rc;
}
