#pragma once
// One of our stacks for the call tests: a user agent registered on the test
// Kamailio over wss, with its own WebRTC engine whose microphone is a tone and
// whose playback is collected for analysis, and a record of its call events.

#include "../event_wait.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"
#include "core/coro/lifetime.h"
#include "kamailio_fixture.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kqtest {

class Stack {
 public:
  // ICE gathers on loopback unless other addresses are given.
  Stack(const kqtest::KamailioPeer& peer, const QString& user, const QString& password, int toneHz,
        const QStringList& localAddresses = {})
      : Stack(peer.wssUrl(), peer.domain(), peer.clientSslConfiguration(), user, password, toneHz, localAddresses) {}
  // A server other than the Kamailio fixture (the local stack); no TLS configuration
  // means the process-wide defaults.
  Stack(const QString& wssUrl, const QString& domain, std::optional<QSslConfiguration> ssl, const QString& user,
        const QString& password, int toneHz, const QStringList& localAddresses = {})
      : tone(QStringLiteral("tone:%1").arg(toneHz)) {
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    if (!localAddresses.isEmpty()) options.localAddresses = localAddresses;
    Playback* p = &playback;
    options.makeSink = [p](const QString&) { return collectingSink(p); };
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);
    sip::WebSocketSettings settings;
    settings.sslConfiguration = std::move(ssl);
    sip::config::Given g;
    g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(wssUrl, settings)};
    g.uri = "sip:" + user + "@" + domain;
    g.password = password;
    g.register_expires = 600;
    g.transport_type = sip::TransportType::WS;
    g.ice_gathering_timeout = 2000;
    ua = std::make_unique<sip::UA>(g);
    ua->setWebRtcEngine(engine.get());
    events = std::make_shared<sip::EventManager>();
    events->on<sip::EventCallProgress>([this](const auto&) { seen << "progress"; });
    events->on<sip::EventCallAccepted>([this](const auto&) { seen << "accepted"; });
    events->on<sip::EventCallConfirmed>([this](const auto&) { seen << "confirmed"; });
    events->on<sip::EventCallEnded>([this](const sip::EventCallEnded& e) { seen << "ended " + e.originator; });
    events->on<sip::EventCallFailed>([this](const sip::EventCallFailed& e) {
      seen << "failed " + e.originator + " " + e.cause.cause;
    });
    ua->on<sip::EventNewRTCSession>([this](const sip::EventNewRTCSession& e) {
      if (e.originator != QLatin1String("remote")) return;
      session = e.session;
      invite = e.request;
      session->addAllEventHandlers(*events);
      seen << "ringing";
    });
    ua->start();
  }
  ~Stack() {
    if (session && !session->isEnded()) session->terminate();
    session.reset();
    ua->stop();
    kqtest::pump(10);
    ua.reset();
  }

  void call(const QString& number, bool anonymous = false) {
    sip::CallOptions options;
    options.eventHandlers = events;
    options.anonymous = anonymous;
    options.mediaConstraints = constraints();
    options.pcConfig = Json{{"iceServers", iceServers}, {"sdpSemantics", "unified-plan"}};
    session = ua->call(Json{{"number", number.toStdString()}}, options);
  }
  void answer() {
    sip::AnswerOptions options;
    options.mediaConstraints = constraints();
    core::spawn(session->answer(options), "answer");
  }
  Json constraints() const {
    Json audio{{"deviceId", tone.toStdString()}};
    if (!echoCancellation) audio["echoCancellation"] = false;
    return Json{{"audio", audio}, {"video", false}};
  }
  // Listens for a while and says which of the two tones dominates: [0] the
  // samples heard, [440] and [880] the tones' amplitudes, [-1] the level (RMS).
  std::map<int, double> listen(int ms) { return measure(record(ms)); }
  // What was played for `ms` milliseconds.
  std::vector<float> record(int ms) {
    playback.start();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    return playback.stop();
  }
  static std::map<int, double> measure(const std::vector<float>& samples) {
    std::map<int, double> out;
    out[0] = double(samples.size());
    for (int f : {440, 880}) out[f] = kqtest::goertzelAmplitude(samples, f, 48000.0);
    out[-1] = kqtest::rms(samples);
    return out;
  }

  // The microphone's echo canceller. A far end that plays our own tone back (SIPp's
  // -rtp_echo, the echo extension) is exactly the echo it is there to remove: once it
  // has converged, a few seconds in, what comes back is a fraction of the tone (0.005
  // instead of 0.17 measured). Tests of such far ends turn it off.
  bool echoCancellation = true;
  // The ICE servers of the calls it places: none unless a test gives some.
  Json iceServers = Json::array();
  QString tone;
  Playback playback;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::UA> ua;
  std::shared_ptr<sip::EventManager> events;
  std::shared_ptr<sip::RTCSession> session;
  std::shared_ptr<sip::IncomingRequest> invite;
  QStringList seen;
};

// How long a state (a tone heard, a mute, a hold) is checked once it has set in, and the
// windows it is checked in: every one of them must show it, not only the first.
constexpr int kSpanMs = 2000;
constexpr int kWindowSamples = 4800;  // 100 ms at 48 kHz

// Each 100 ms window of `kSpanMs` of what `s` plays: `holds` of its measure.
inline void expectEveryWindow(Stack& s, const char* who, const char* what,
                              const std::function<bool(std::map<int, double>&)>& holds) {
  const std::vector<float> all = s.record(kSpanMs);
  EXPECT_GT(all.size(), size_t(kSpanMs * 48 * 9 / 10)) << who << " received too little audio over the span";
  int bad = 0;
  std::string first;
  for (size_t i = 0; i + kWindowSamples <= all.size(); i += kWindowSamples) {
    std::map<int, double> w = Stack::measure(std::vector<float>(all.begin() + long(i), all.begin() + long(i + kWindowSamples)));
    if (holds(w)) continue;
    if (bad++ < 5)
      first += "\n  at " + std::to_string(double(i) / 48000.0) + " s: rms " + std::to_string(w[-1]) + ", 440 Hz " +
               std::to_string(w[440]) + ", 880 Hz " + std::to_string(w[880]);
  }
  EXPECT_EQ(bad, 0) << who << ": " << bad << " windows of 100 ms were not " << what << first;
}

inline void expectHears(Stack& s, int tone, int other, const char* who) {
  // Audio starts a moment after ICE and DTLS, so the first window with the tone can hold
  // only its last part: look until a window is mostly heard and holds the tone, then
  // the tone must stay in every window that follows.
  std::map<int, double> heard;
  for (int i = 0; i < 6; ++i) {
    heard = s.listen(500);
    if (heard[0] > 12000 && heard[tone] > 0.02 && heard[tone] > 4 * heard[other]) break;
  }
  EXPECT_GT(heard[0], 12000) << who << " received too little audio";
  EXPECT_GT(heard[tone], 0.02) << who << " " << tone << "Hz=" << heard[tone];
  EXPECT_GT(heard[tone], 4 * heard[other]) << who << " " << other << "Hz=" << heard[other];
  expectEveryWindow(s, who, "the tone", [&](std::map<int, double>& w) {
    return w[tone] > 0.02 && w[tone] > 4 * w[other];
  });
}

// Silence is audio that arrives and is quiet: most of the window heard, no tone,
// hardly any level. Audio takes a moment to stop after a renegotiation; once it has,
// every window that follows must stay quiet.
inline void expectSilence(Stack& s, const char* who) {
  std::map<int, double> heard;
  for (int i = 0; i < 8; ++i) {
    heard = s.listen(500);
    if (heard[0] > 12000 && heard[-1] < 0.003) break;
  }
  EXPECT_GT(heard[0], 12000) << who << " received too little audio";
  EXPECT_LT(heard[-1], 0.003) << who << " rms=" << heard[-1] << " 440Hz=" << heard[440] << " 880Hz=" << heard[880];
  expectEveryWindow(s, who, "quiet", [](std::map<int, double>& w) { return w[-1] < 0.003; });
}

// Where the directions forbid the far end to send (the holder, answered
// recvonly), nothing at all is the right outcome; anything that comes is quiet.
inline void expectQuietOrNothing(Stack& s, const char* who) {
  std::map<int, double> heard;
  for (int i = 0; i < 8; ++i) {
    heard = s.listen(500);
    if (heard[0] == 0 || heard[-1] < 0.003) break;
  }
  EXPECT_TRUE(heard[0] == 0 || heard[-1] < 0.003)
      << who << " samples=" << heard[0] << " rms=" << heard[-1] << " 440Hz=" << heard[440] << " 880Hz=" << heard[880];
}

}  // namespace kqtest
