// Two of our stacks call each other through Kamailio over wss, each with its own
// WebRTC engine whose microphone is a tone (Alice 440 Hz, Bob 880 Hz) and whose
// playback is analysed: ring, answer, each side hears the other's tone, and either
// side hangs up; a decline reaches the caller as "Busy"; an anonymous call
// arrives as Anonymous with Privacy: id.

#include "../event_wait.h"
#include "../qstring_printer.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"
#include "core/coro/lifetime.h"
#include "kamailio_fixture.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"

#include <gst/app/gstappsink.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using kqtest::waitUntil;

// What one engine played, collected while asked to.
struct Playback {
  std::mutex mutex;
  bool collecting = false;
  std::vector<float> samples;
};

GstElement* collectingSink(Playback* playback) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
    auto* p = static_cast<Playback*>(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* f = reinterpret_cast<const float*>(map.data);
      std::lock_guard lock(p->mutex);
      if (p->collecting) p->samples.insert(p->samples.end(), f, f + map.size / sizeof(float));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, playback, nullptr);
  return sink;
}

class Stack {
 public:
  Stack(const kqtest::KamailioPeer& peer, const QString& user, const QString& password, int toneHz)
      : tone(QStringLiteral("tone:%1").arg(toneHz)) {
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    Playback* p = &playback;
    options.makeSink = [p](const QString&) { return collectingSink(p); };
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);
    sip::WebSocketSettings settings;
    settings.sslConfiguration = peer.clientSslConfiguration();
    sip::config::Given g;
    g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(peer.wssUrl(), settings)};
    g.uri = "sip:" + user + "@" + peer.domain();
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
    options.mediaConstraints = Json{{"audio", Json{{"deviceId", tone.toStdString()}}}, {"video", false}};
    options.pcConfig = Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}};
    session = ua->call(Json{{"number", number.toStdString()}}, options);
  }
  void answer() {
    sip::AnswerOptions options;
    options.mediaConstraints = Json{{"audio", Json{{"deviceId", tone.toStdString()}}}, {"video", false}};
    core::spawn(session->answer(options), "answer");
  }
  // Listens for a while and says which of the two tones dominates.
  std::map<int, double> listen(int ms) {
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
    std::map<int, double> out;
    out[0] = double(playback.samples.size());
    for (int f : {440, 880}) out[f] = kqtest::goertzelAmplitude(playback.samples, f, 48000.0);
    return out;
  }

  QString tone;
  Playback playback;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::UA> ua;
  std::shared_ptr<sip::EventManager> events;
  std::shared_ptr<sip::RTCSession> session;
  std::shared_ptr<sip::IncomingRequest> invite;
  QStringList seen;
};

class TwoStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    alice = std::make_unique<Stack>(peer, "alice", "alice-secret", 440);
    bob = std::make_unique<Stack>(peer, "bob", "bob-secret", 880);
    ASSERT_TRUE(waitUntil([&] { return alice->ua->isRegistered() && bob->ua->isRegistered(); }, 15000))
        << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    alice.reset();
    bob.reset();
  }
  std::string log() const { return peer.output().right(4000).toStdString(); }

  kqtest::KamailioPeer peer;
  std::unique_ptr<Stack> alice;
  std::unique_ptr<Stack> bob;
};

void expectHears(Stack& s, int tone, int other, const char* who) {
  // Audio starts a moment after ICE and DTLS: look a few times.
  std::map<int, double> heard;
  for (int i = 0; i < 6; ++i) {
    heard = s.listen(500);
    if (heard[tone] > 0.02 && heard[tone] > 4 * heard[other]) break;
  }
  EXPECT_GT(heard[0], 12000) << who << " received too little audio";
  EXPECT_GT(heard[tone], 0.02) << who << " " << tone << "Hz=" << heard[tone];
  EXPECT_GT(heard[tone], 4 * heard[other]) << who << " " << other << "Hz=" << heard[other];
}

TEST_F(TwoStacks, RingAnswerTonesBothWaysAndHangUpFromEitherSide) {
  for (const bool callerHangsUp : {true, false}) {
    alice->seen.clear();
    bob->seen.clear();
    alice->call("bob");
    ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("progress"); }, 5000)) << log();
    EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_1XX_RECEIVED);
    bob->answer();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed") && bob->seen.contains("confirmed"); }, 15000))
        << log();
    expectHears(*alice, 880, 440, "Alice");
    expectHears(*bob, 440, 880, "Bob");

    Stack& hangs = callerHangsUp ? *alice : *bob;
    Stack& other = callerHangsUp ? *bob : *alice;
    hangs.session->terminate();
    ASSERT_TRUE(waitUntil([&] { return other.seen.contains("ended remote"); }, 10000)) << log();
    EXPECT_TRUE(hangs.seen.contains("ended local"));
    EXPECT_EQ(alice->ua->sessionCount(), 0);
    EXPECT_EQ(bob->ua->sessionCount(), 0);
    kqtest::pump(20);
  }
}

TEST_F(TwoStacks, DeclineReachesTheCallerAsBusy) {
  alice->call("bob");
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
  sip::TerminateOptions o;
  o.status_code = 486;
  bob->session->terminate(o);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.filter("failed").size() == 1; }, 10000)) << log();
  EXPECT_EQ(alice->seen.filter("failed"), QStringList{"failed remote Busy"});
  EXPECT_TRUE(alice->session->isEnded());
}

TEST_F(TwoStacks, AnonymousCallArrivesAsAnonymous) {
  alice->call("bob", true);
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
  ASSERT_TRUE(bob->invite);
  EXPECT_EQ(bob->session->remoteIdentity->displayName(), QString("Anonymous"));
  EXPECT_EQ(bob->session->remoteIdentity->uri().user, std::optional<QString>("anonymous"));
  EXPECT_EQ(bob->invite->getHeader("privacy"), QString("id"));
  alice->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return bob->seen.filter("failed").size() == 1; }, 10000)) << log();
}

}  // namespace
