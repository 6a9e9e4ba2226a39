// The call manager on the virtual clock over a fake socket and a scripted
// engine: start guards, registration waits, the order of reports, the rewrites
// of two-call events, identities, and the small rules of placing calls.

#include "sip/call_manager.h"

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "rtc_session_support.h"
#include "platform/webrtc/media_stream.h"
#include "sip/connectivity_source.h"
#include "sip/dialog.h"
#include "sip/exceptions.h"
#include "sip/outgoing_request.h"
#include "sip/parser.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "transports/fake_socket.h"
#include "utils/user_locale_provider.h"

#include <QRegularExpression>
#include <QUrl>

#include <map>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sip::CallStateEnum;

std::shared_ptr<sip::IncomingRequest> parsed(const QString& text) {
  return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, nullptr));
}

// Runs a task to its end in the background; the value once it is there.
template <typename T>
std::shared_ptr<std::optional<T>> run(QCoro::Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  core::spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
    *o = co_await std::move(t);
  }(std::move(task), out));
  return out;
}

// Writes what it hears into the shared log.
class Recorder final : public sip::CallManagerListener {
 public:
  Recorder(QString name, QStringList& log, sip::CallManager& cm) : name_(std::move(name)), log_(log), cm_(cm) {}
  void callStateChanged(sip::Call& call, const sip::CallManagerState& state) override {
    log_ << name_ + " " + sip::toString(state.state).mid(14) + " " + call.id.left(8) +
                (cm_.findCall(call.id) ? "" : " (gone)") +
                (state.cause && state.cause->status_code ? " " + QString::number(*state.cause->status_code) : "");
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState& s) override {
    log_ << name_ + " " + sip::toString(s.state);
  }

 private:
  QString name_;
  QStringList& log_;
  sip::CallManager& cm_;
};

class CallManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    cm->socketFactory = [this](const sip::CallManagerConfig&) {
      sockets.push_back(std::make_shared<kqtest::FakeSocket>("wss://sip.example.com/ws"));
      return sockets.back();
    };
    cm->setWebRtcEngine(&engine);
    cm->setConnectivity(&net);
    cm->iceServers = Json::array();
    listener = std::make_unique<Recorder>("listener", log, *cm);
    cm->addListener(listener.get());
    QObject::connect(&cm->callEvents(), &sip::CallEventStream::published, &context, [this](const bloc::CallEventPtr& e) {
      const auto* ev = dynamic_cast<const sip::CallManagerEvent*>(e.get());
      const QString id = ev && ev->session ? ev->session->id : QString();
      log << "stream " + id.left(8) + (cm->findCall(id) ? "" : " (gone)");
    });
  }
  void TearDown() override { sip::CallManager::setInstanceForTests(nullptr); }

  sip::CallManagerConfig config() {
    return sip::CallManagerConfig{"wss://sip.example.com/ws", "1001", "s3cret", "WSS", sip::TransportType::WS,
                                  std::nullopt, std::nullopt, "1.2.3"};
  }
  kqtest::FakeSocket& socket() { return *sockets.back(); }
  QStringList take() { return std::exchange(socket().sent, {}); }
  void answer(const QString& request, int code, const QString& extra = {}) {
    const auto r = parsed(request);
    ASSERT_TRUE(r) << request.toStdString();
    QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(sip::reasonPhrase(code).value_or("X"));
    text += "Via: " + r->getHeaders("via").value(0) + ";received=127.0.0.1\r\n";
    text += "To: " + *r->getHeader("to") + (r->to_tag ? "" : ";tag=srv" + QString::number(code)) + "\r\n";
    text += "From: " + *r->getHeader("from") + "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
            "\r\n" + extra + "Content-Length: 0\r\n\r\n";
    socket().fireData(text);
  }
  QString registerSent() {
    for (const auto& m : take())
      if (m.startsWith("REGISTER ")) return m;
    return {};
  }
  // Opens the socket and answers the REGISTER (after the first start's 300 ms).
  void openAndAnswerRegister(int code) {
    socket().fireOpen();
    clock.advance(300ms);
    const QString reg = registerSent();
    ASSERT_FALSE(reg.isEmpty());
    answer(reg, code,
           code == 200 ? "Contact: <" + cm->ua()->contact().uri->toString() + ">;expires=300\r\n" : QString());
  }
  void startRegistered() {
    const auto r = run(cm->startWithConfig(config()));
    openAndAnswerRegister(200);
    ASSERT_TRUE(r->has_value());
    ASSERT_TRUE(**r);
    log.clear();
  }
  // A call of the far end to us, with extra header lines.
  // keepSent leaves what we sent meanwhile to the test.
  std::shared_ptr<sip::Call> incoming(const QString& callId, const QString& extra = {},
                                      const QString& fromUser = "2125550100", bool keepSent = false) {
    const QString body =
        "v=0\r\no=far 1 1 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\nm=audio 30000 RTP/AVP 0\r\n";
    QString text = "INVITE sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bK" + callId +
                   "\r\nFrom: <sip:" + fromUser + "@example.com>;tag=from1\r\nTo: <sip:1001@sip.example.com>\r\nCall-ID: " +
                   callId + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:far@192.0.2.1;transport=ws>\r\n" +
                   extra + "Content-Type: application/sdp\r\nContent-Length: " + QString::number(body.size()) +
                   "\r\n\r\n" + body;
    socket().fireData(text);
    if (!keepSent) take();
    return cm->callList.empty() ? nullptr : cm->callList.front();
  }

  // Answers the call and lets the far end acknowledge: established.
  void establish(const std::shared_ptr<sip::Call>& call, const QString& callId) {
    core::spawn(call->session->answer(cm->_answerOptions()), "answer");
    QString ok;
    for (const auto& m : take())
      if (m.startsWith("SIP/2.0 200")) ok = m;
    ASSERT_FALSE(ok.isEmpty());
    const auto to = QRegularExpression("\\r\\nTo: ([^\\r]*)").match(ok).captured(1);
    ourTo[callId] = to;
    socket().fireData("ACK sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKack" + callId +
                      "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: " + to + "\r\nCall-ID: " + callId +
                      "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    take();
    ASSERT_TRUE(call->session->isEstablished()) << call->session->status();
  }

  kqtest::TempHome home;
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::vector<std::shared_ptr<kqtest::FakeSocket>> sockets;
  kqtest::ScriptedEngine engine;
  sip::ManualConnectivitySource net;
  QObject context;
  std::unique_ptr<sip::CallManager> cm;
  QStringList log;
  std::unique_ptr<Recorder> listener;
  // The To header of our 200 for each incoming call we answered, by Call-ID.
  std::map<QString, QString> ourTo;
};

TEST(CallManagerConfig, TextFormHasNoPasswordAndTransportTypeMustBeKnown) {
  const Json map{{"endpoint", "wss://sip.example.com/ws"}, {"authUser", "1001"}, {"password", "s3cret-pw"},
                 {"transportSchema", "WSS"}, {"transportType", "TransportType.WS"}, {"version", "1.2.3"}};
  const auto c = sip::CallManagerConfig::fromMap(map);
  EXPECT_EQ(c.password, "s3cret-pw");
  EXPECT_EQ(c.toString(),
            "CallManagerConfig(endpoint: wss://sip.example.com/ws, authUser: 1001, transportSchema: WSS, "
            "transportType: TransportType.WS, host: null, port: null, version: 1.2.3)");
  EXPECT_FALSE(c.toString().contains("s3cret"));
  Json tcp = map;
  tcp["transportType"] = "TransportType.TCP";
  EXPECT_EQ(sip::CallManagerConfig::fromMap(tcp).transportType, sip::TransportType::TCP);
  for (const char* bad : {"WS", "TransportType.UDP", ""}) {
    Json m = map;
    m["transportType"] = bad;
    EXPECT_THROW(sip::CallManagerConfig::fromMap(m), sip::ConfigurationError) << bad;
  }
}

TEST_F(CallManagerTest, StartBuildsTheUserAgentFromTheCredentials) {
  cm->setPackageInfo({"2.4.0", "812"});
  startRegistered();
  const sip::Settings& s = cm->ua()->configuration();
  EXPECT_EQ(s.uri->toString(), "sip:1001@sip.example.com");
  EXPECT_EQ(*s.authorization_user, "1001");
  EXPECT_EQ(*s.display_name, "1001");
  EXPECT_EQ(s.user_agent, "Kestrelio 2.4.0(812) OrvixWebRTC");
  EXPECT_EQ(s.register_expires, 300);
  EXPECT_FALSE(s.session_timers);
  EXPECT_EQ(s.ice_gathering_timeout, 2000);
  EXPECT_EQ(s.connection_recovery_min_interval, 2);
  EXPECT_EQ(s.connection_recovery_max_interval, 30);
  EXPECT_EQ(cm->registrationState.state, sip::RegistrationStateEnum::REGISTERED);
  EXPECT_FALSE(cm->isRegistering());
  EXPECT_TRUE(cm->hasInitialRegistrationCompleted);
  EXPECT_EQ(&sip::CallManager::instance(), cm.get());
}

TEST_F(CallManagerTest, StartGuards) {
  startRegistered();
  sip::UA* first = cm->ua();
  // Within 1,800 ms of the accepted start: redundant, the user agent stays.
  clock.advance(1799ms - 300ms);
  auto r = run(cm->startWithConfig(config()));
  ASSERT_TRUE(r->has_value());
  EXPECT_TRUE(**r);
  EXPECT_EQ(cm->ua(), first);
  EXPECT_EQ(sockets.size(), 1u);
  // At 1,800 ms it goes on: a new user agent with a new socket.
  clock.advance(1ms);
  r = run(cm->startWithConfig(config()));
  EXPECT_FALSE(r->has_value());
  EXPECT_NE(cm->ua(), first);
  EXPECT_EQ(sockets.size(), 2u);
  EXPECT_TRUE(cm->isRegistering());
  openAndAnswerRegister(200);
  ASSERT_TRUE(r->has_value());
  EXPECT_TRUE(**r);

  // Offline, disconnected and not registered: nothing starts.
  clock.advance(2000ms);
  sockets.back()->fireClose();
  cm->registrationState = {sip::RegistrationStateEnum::UNREGISTERED, std::nullopt};
  net.setOnline(false);
  r = run(cm->startWithConfig(config()));
  ASSERT_TRUE(r->has_value());
  EXPECT_FALSE(**r);
  EXPECT_EQ(sockets.size(), 2u);
}

TEST_F(CallManagerTest, StartWithAnActiveCallOnlyReconnectsAndRegisters) {
  startRegistered();
  sip::UA* first = cm->ua();
  incoming("act-1");
  ASSERT_TRUE(cm->hasActiveCalls());
  clock.advance(5000ms);
  auto r = run(cm->startWithConfig(config()));
  ASSERT_TRUE(r->has_value());
  EXPECT_TRUE(**r);  // registered when asked
  EXPECT_EQ(cm->ua(), first);
  EXPECT_EQ(sockets.size(), 1u);
}

TEST_F(CallManagerTest, RegistrationWaitIgnoresUnregisteredAndEndsAfterThirtySeconds) {
  struct Case {
    const char* name;
    std::function<void(sip::UA&)> act;
    qint64 at;  // ms after which the wait has its result
    bool result;
  };
  const std::vector<Case> cases = {
      {"registered", [](sip::UA& ua) { ua.emit(sip::EventRegistered{}); }, 0, true},
      {"failed", [](sip::UA& ua) { ua.emit(sip::EventRegistrationFailed{}); }, 0, false},
      {"unregistered", [](sip::UA& ua) { ua.emit(sip::EventUnregister{}); }, 30000, false},
      {"failed then registered",
       [](sip::UA& ua) {
         ua.emit(sip::EventRegistrationFailed{});
         ua.emit(sip::EventRegistered{});
       },
       0, false},
  };
  for (const auto& c : cases) {
    clock.advance(5000ms);
    const auto r = run(cm->startWithConfig(config()));
    c.act(*cm->ua());
    if (c.at > 0) {
      clock.advance(std::chrono::milliseconds(c.at - 1));
      EXPECT_FALSE(r->has_value()) << c.name;
      clock.advance(1ms);
    }
    ASSERT_TRUE(r->has_value()) << c.name;
    EXPECT_EQ(**r, c.result) << c.name;
    // The wait's listener is gone: only the test's own remains.
    EXPECT_EQ(cm->listeners().size(), 1u) << c.name;
  }
}

TEST_F(CallManagerTest, ListenersHearFirstThenTheStreamAndTheRecordGoesOneStepLater) {
  startRegistered();
  Recorder second("second", log, *cm);
  cm->addListener(&second);
  cm->addListener(&second);  // once only
  const auto call = incoming("order-1");
  ASSERT_TRUE(call);
  // The ringing we send is the session's first provisional response.
  EXPECT_EQ(log, (QStringList{"listener CALL_INITIATION order-1f", "second CALL_INITIATION order-1f",
                              "stream order-1f", "listener PROGRESS order-1f", "second PROGRESS order-1f",
                              "stream order-1f"}));
  log.clear();
  // The far end gives up: CANCEL.
  socket().fireData(
      "CANCEL sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKorder-1\r\n"
      "From: <sip:2125550100@example.com>;tag=from1\r\nTo: <sip:1001@sip.example.com>\r\nCall-ID: order-1\r\n"
      "CSeq: 1 CANCEL\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(log, (QStringList{"listener FAILED order-1f 487", "second FAILED order-1f 487", "stream order-1f"}));
  EXPECT_TRUE(call->isEnded);
  EXPECT_EQ(call->state, CallStateEnum::FAILED);
  EXPECT_TRUE(cm->findCall(call->id));
  clock.flush();
  EXPECT_FALSE(cm->findCall(call->id));
  EXPECT_TRUE(cm->callList.empty());
  cm->removeListener(&second);
}

TEST_F(CallManagerTest, IdentityOfCalls) {
  startRegistered();
  const auto withHeader = incoming("uuid-1", "X-Orvix-Call-Id: CA-42\r\n");
  EXPECT_EQ(withHeader->uuid, sip::Call::uuidFor("CA-42"));
  EXPECT_EQ(withHeader->direction, sip::CallDirectionEnum::INBOUND);
  ASSERT_EQ(withHeader->session->participants.size(), 1u);
  EXPECT_EQ(withHeader->session->participants[0].number, "+2125550100");
  // Without the platform's id, each call takes its UUID from its own Call-ID.
  const auto a = incoming("uuid-2");
  const auto b = incoming("uuid-3");
  EXPECT_EQ(a->uuid, sip::Call::uuidFor("uuid-2"));
  EXPECT_NE(a->uuid, b->uuid);
  EXPECT_EQ(a->uuid, a->uuid.toUpper());
  // Ours: the Call-ID of the INVITE we send.
  const auto placed = run(cm->call(Json{{"number", "2125550199"}}));
  ASSERT_TRUE(placed->has_value());
  EXPECT_TRUE(**placed);
  const auto out = cm->callList.front();
  EXPECT_EQ(out->direction, sip::CallDirectionEnum::OUTBOUND);
  ASSERT_TRUE(out->session->outgoingInvite());
  EXPECT_EQ(out->uuid, sip::Call::uuidFor(out->session->outgoingInvite()->call_id));
  EXPECT_EQ(cm->callList.size(), 4u);
  EXPECT_TRUE(cm->hasMultipleCallsActive());
}

TEST_F(CallManagerTest, NothingIsPlacedWithoutANumber) {
  startRegistered();
  for (const Json& p : {Json::object(), Json{{"number", ""}}, Json{{"firstName", "Ada"}}, Json(nullptr)}) {
    const auto r = run(cm->call(p));
    ASSERT_TRUE(r->has_value());
    EXPECT_FALSE(**r) << p.dump();
  }
  EXPECT_TRUE(cm->callList.empty());
  EXPECT_TRUE(take().isEmpty());
}

// Without a working media path the session fails before anyone hears of it: the
// caller must be told the call was not placed, or the keypad waits for nothing.
TEST_F(CallManagerTest, ACallWhoseMediaCannotStartIsNotPlaced) {
  startRegistered();
  engine.failCreatePeerConnection = true;
  const auto r = run(cm->call(Json{{"number", "2125550199"}}));
  ASSERT_TRUE(r->has_value());
  EXPECT_FALSE(**r);
  EXPECT_TRUE(cm->callList.empty());
  // It is a media failure, not a dead connection: nothing went out and the
  // registration stays as it was.
  EXPECT_TRUE(take().isEmpty());
  engine.failCreatePeerConnection = false;
  const auto again = run(cm->call(Json{{"number", "2125550199"}}));
  ASSERT_TRUE(again->has_value());
  EXPECT_TRUE(**again);
}

TEST_F(CallManagerTest, TwoCallRewritesAndHoldOfTheFirstCallOnly) {
  startRegistered();
  const auto older = incoming("two-1");
  // One call: the provisional response keeps its cause.
  sip::EventCallProgress p;
  p.session = older->session;
  p.originator = "remote";
  p.cause = sip::ErrorCause{180, "", ""};
  older->session->emit(p);
  EXPECT_EQ(log.value(log.size() - 2), "listener PROGRESS two-1fro 180");
  const auto newer = incoming("two-2");
  log.clear();
  // Two calls: reported for the first listed call, without a cause.
  older->session->emit(p);
  EXPECT_EQ(log, (QStringList{"listener PROGRESS two-2fro", "stream two-2fro"}));
  log.clear();
  sip::EventCallConfirmed confirmed;
  confirmed.session = older->session;
  older->session->emit(confirmed);
  EXPECT_EQ(log, (QStringList{"listener CONFIRMED two-2fro", "stream two-2fro"}));
  EXPECT_TRUE(older->isConfirmed);
  EXPECT_TRUE(older->isSpeakerReady);
  log.clear();
  // HOLD: only for the first listed call.
  sip::EventCallHold hold;
  hold.session = older->session;
  older->session->emit(hold);
  EXPECT_TRUE(log.isEmpty());
  hold.session = newer->session;
  newer->session->emit(hold);
  EXPECT_EQ(log, (QStringList{"listener HOLD two-2fro", "stream two-2fro"}));
}

TEST_F(CallManagerTest, OnlyTheEndOfTheActiveCallMakesTheOldestActive) {
  startRegistered();
  const auto a = incoming("end-1");
  const auto b = incoming("end-2");
  const auto c = incoming("end-3");
  log.clear();
  // A held call (not first) ends: nothing else happens.
  sip::EventCallEnded ended;
  ended.session = b->session;
  b->session->emit(ended);
  EXPECT_EQ(log, (QStringList{"listener ENDED end-2fro", "stream end-2fro"}));
  EXPECT_EQ(cm->callList.front(), c);
  clock.flush();
  log.clear();
  // The active one ends: the oldest remaining call becomes active first.
  ended.session = c->session;
  c->session->emit(ended);
  EXPECT_EQ(log, (QStringList{"listener CALL_SWAP end-1fro", "stream end-1fro", "listener ENDED end-3fro",
                              "stream end-3fro"}));
  EXPECT_EQ(cm->callList.front(), a);
}

TEST_F(CallManagerTest, ReRegistrationBeforeACallIsLimitedToTwo) {
  startRegistered();
  const auto first = incoming("retry-1");
  establish(first, "retry-1");
  sockets.back()->fireClose();
  ASSERT_FALSE(cm->connected());
  log.clear();
  clock.advance(2000ms);
  const auto r = run(cm->call(Json{{"number", "2125550199"}}));
  // The call that was there is reported ended before its record goes.
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith("listener ENDED retry-1f")) << log[0].toStdString();
  EXPECT_EQ(log[1], "stream retry-1f");
  EXPECT_TRUE(cm->callList.empty());
  // Each restart's transport never comes up: its registration wait ends after 30 s.
  ASSERT_EQ(sockets.size(), 2u);
  clock.advance(30000ms);
  ASSERT_EQ(sockets.size(), 3u);
  EXPECT_FALSE(r->has_value());
  clock.advance(30000ms);
  ASSERT_TRUE(r->has_value());
  EXPECT_FALSE(**r);
  EXPECT_EQ(cm->callRetryCount, 2);
  const size_t made = sockets.size();
  clock.advance(5000ms);
  const auto again = run(cm->call(Json{{"number", "2125550199"}}));
  ASSERT_TRUE(again->has_value());
  EXPECT_FALSE(**again);
  EXPECT_EQ(sockets.size(), made);
}

TEST_F(CallManagerTest, ACallWithTheLinkDownWhileOfflineFailsAtOnceWithoutAnInvite) {
  startRegistered();
  sockets.back()->fireClose();
  ASSERT_FALSE(cm->connected());
  net.setOnline(false);
  const size_t made = sockets.size();
  take();
  log.clear();
  const auto r = run(cm->call(Json{{"number", "2125550199"}}));
  // No registration wait: the answer is there before any time passes.
  ASSERT_TRUE(r->has_value());
  EXPECT_FALSE(**r);
  EXPECT_EQ(sockets.size(), made) << "no new user agent is started offline";
  EXPECT_TRUE(take().isEmpty()) << "nothing goes out on the dead link";
  EXPECT_TRUE(cm->callList.empty());
  // Back online, the same call re-registers as before.
  net.setOnline(true);
  clock.advance(2000ms);
  const auto online = run(cm->call(Json{{"number", "2125550199"}}));
  EXPECT_GT(sockets.size(), made);
  clock.advance(60000ms);
  ASSERT_TRUE(online->has_value());
}

TEST_F(CallManagerTest, RegistrationBeforeACallIsNotWaitedForOffline) {
  const auto started = run(cm->startWithConfig(config()));
  openAndAnswerRegister(403);
  ASSERT_EQ(cm->registrationState.state, sip::RegistrationStateEnum::REGISTRATION_FAILED);
  sockets.back()->fireClose();
  net.setOnline(false);
  take();
  const auto r = run(cm->retryRegisterBeforeCall());
  ASSERT_TRUE(r->has_value()) << "answered without waiting";
  EXPECT_FALSE(**r);
  EXPECT_TRUE(take().isEmpty());
  clock.advance(60000ms);
  ASSERT_TRUE(started->has_value());
}

TEST_F(CallManagerTest, SpeakerToggleGuard) {
  cm->toggleSpeaker();
  const auto first = cm->lastSpeakerToggleAt;
  ASSERT_TRUE(first);
  clock.advance(1000ms);
  cm->toggleSpeaker();
  EXPECT_EQ(cm->lastSpeakerToggleAt, first);
  clock.advance(999ms);
  cm->toggleSpeaker();
  EXPECT_EQ(cm->lastSpeakerToggleAt, first);
  clock.advance(1ms);
  cm->toggleSpeaker();
  EXPECT_EQ(*cm->lastSpeakerToggleAt, *first + 2000);
}

}  // namespace

namespace {

// Re-INVITEs (holds) the manager sent, by Call-ID.
QStringList reinvitesIn(const QStringList& sent) {
  QStringList out;
  for (const auto& m : sent)
    if (m.startsWith("INVITE ") && parsed(m)->to_tag) out << *parsed(m)->call_id;
  return out;
}

TEST_F(CallManagerTest, AddToCallHoldsOneCallAndSwapHoldsEveryOther) {
  startRegistered();
  const auto a = incoming("hold-a");
  establish(a, "hold-a");
  const auto b = incoming("hold-b");
  establish(b, "hold-b");
  for (const auto& pc : engine.connections) pc->connection = webrtc::PeerConnectionState::Connected;
  // Add to call: only the first connected call that is not held.
  const auto r = run(cm->add2Call(Json{{"number", "2125550177"}}));
  ASSERT_TRUE(r->has_value());
  EXPECT_TRUE(**r);
  QStringList sent = take();
  EXPECT_EQ(reinvitesIn(sent), QStringList{"hold-a"});
  EXPECT_TRUE(cm->callList.front()->isAdd2Call);
  EXPECT_EQ(cm->callList.size(), 3u);
  // Swap to a: every other connected call not held (b) goes on hold; a is first.
  cm->swapCall(a);
  sent = take();
  EXPECT_EQ(reinvitesIn(sent), QStringList{"hold-b"});
  EXPECT_EQ(cm->callList.front(), a);
  EXPECT_EQ(log.filter("CALL_SWAP").size(), 1);
  EXPECT_EQ(cm->activeCall(), a);
}

TEST_F(CallManagerTest, EndAllRejectsRingingCallsAndHangsUpEstablishedOnes) {
  startRegistered();
  const auto up = incoming("endall-1");
  establish(up, "endall-1");
  const auto ringing = incoming("endall-2");
  cm->terminateCalls();
  QStringList sent = take();
  ASSERT_EQ(sent.size(), 0);
  clock.advance(200ms);
  sent = take();
  QStringList lines;
  for (const auto& m : sent)
    lines << m.left(m.indexOf("\r\n")) + " " + QRegularExpression("\r\nCall-ID: ([^\r]*)").match(m).captured(1);
  EXPECT_TRUE(lines.contains("SIP/2.0 486 Busy Here endall-2")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(lines.filter(QRegularExpression("^BYE .* endall-1$")).size() == 1) << lines.join(" | ").toStdString();
  clock.advance(300ms);
  EXPECT_TRUE(up->hangupCompleted);
  EXPECT_TRUE(ringing->hangupCompleted);
}

}  // namespace

namespace {

TEST_F(CallManagerTest, FarEndReferFollowedOnlyToOurExtensionsAndPlatformTargets) {
  startRegistered();
  const auto call = incoming("refer-1");
  const std::vector<std::pair<QString, bool>> cases = {
      {"sip:2001@sip.example.com", true},       {"sip:7@SIP.example.com", true},
      {"sips:123456@sip.example.com", true},    {"sip:twc8842@sip.example.com", true},
      {"sip:1234567@sip.example.com", false},   {"sip:+2125550100@sip.example.com", false},
      {"sip:2001@elsewhere.example.org", false}, {"sip:twc@sip.example.com", false},
      {"sip:alice@sip.example.com", false},     {"not a uri", false},
  };
  for (const auto& [aor, followed] : cases) {
    QStringList seen;
    log.clear();
    sip::EventCallRefer e;
    e.session = call->session;
    e.aor = aor;
    e.accept = [&](std::function<void(sip::RTCSession&)>, sip::CallOptions o) {
      seen << (o.eventHandlers ? "accept" : "accept without handlers");
      return true;
    };
    e.reject = [&] {
      seen << "reject";
      return true;
    };
    call->session->emit(e);
    EXPECT_EQ(seen, QStringList{followed ? "accept" : "reject"}) << aor.toStdString();
    EXPECT_EQ(log.value(0), "listener REFER refer-1f") << aor.toStdString();
  }
}

}  // namespace

namespace {

// Two established incoming calls with platform ids; the REFER the merge sends.
class MergeTest : public CallManagerTest {
 protected:
  void twoCalls() {
    startRegistered();
    a = incoming("merge-a", "X-Orvix-Call-Id: CA-A\r\n");
    establish(a, "merge-a");
    b = incoming("merge-b", "X-Orvix-Call-Id: CA-B\r\n");
    establish(b, "merge-b");
    log.clear();
  }
  QString referSent() {
    for (const auto& m : take())
      if (m.startsWith("REFER ")) return m;
    return {};
  }
  std::shared_ptr<sip::Call> a, b;
};

TEST_F(MergeTest, AcceptedMergeReportsConferencedThreeSecondsAndAHundredMillisecondsLater) {
  twoCalls();
  // Incoming calls merge by the other call: b sends "twc" + a's platform id.
  cm->mergeToConference(a);
  EXPECT_EQ(cm->activeCall(), a);
  clock.advance(999ms);
  EXPECT_TRUE(referSent().isEmpty());
  clock.advance(1ms);
  const QString refer = referSent();
  ASSERT_FALSE(refer.isEmpty());
  EXPECT_TRUE(refer.contains("Call-ID: merge-b")) << refer.toStdString();
  EXPECT_TRUE(refer.contains(QRegularExpression("Refer-To: <sips?:twcCA-A@"))) << refer.toStdString();
  answer(refer, 202);
  EXPECT_TRUE(a->isConference);
  // No new INVITE: the wait ends after 3 s, the report 100 ms later.
  clock.advance(3099ms);
  EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty()) << log.join(",").toStdString();
  clock.advance(1ms);
  EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED merge-af"});
}

TEST_F(MergeTest, RefusedMergeReportsTheFailure400msLater) {
  twoCalls();
  cm->mergeToConference(a);
  clock.advance(1000ms);
  answer(referSent(), 603);
  EXPECT_FALSE(a->isConference);
  clock.advance(399ms);
  EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED_FAIL merge-af"});
}

TEST_F(MergeTest, ANewInviteAfterTheReferEndsTheWaitAndTheReportFollowsIn100ms) {
  twoCalls();
  cm->mergeToExtension(a);
  clock.advance(1000ms);
  answer(referSent(), 202);
  clock.advance(500ms);
  incoming("merge-joined");  // the platform's INVITE for the joined call
  clock.advance(99ms);
  EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED merge-af"});
}

}  // namespace

namespace {

// What the far ends of the calls say and what we send them, for merges and transfers.
class CombineTest : public MergeTest {
 protected:
  // Our call to `number`; when answered, the far end's tag is "far" + the number.
  std::shared_ptr<sip::Call> outgoing(const QString& number, bool answered = true,
                                      std::optional<Json> custom = std::nullopt) {
    const auto placed = custom ? run(cm->transferCall(Json{{"number", number.toStdString()}}))
                               : run(cm->call(Json{{"number", number.toStdString()}, {"firstName", "Pat"}}));
    EXPECT_TRUE(placed->has_value() && **placed);
    QString invite;
    for (const auto& m : take()) {
      if (!m.startsWith("INVITE ")) continue;
      if (parsed(m)->to_tag)
        answerWithSdp(m);  // the hold of the call that was active
      else
        invite = m;
    }
    EXPECT_FALSE(invite.isEmpty());
    if (answered && !invite.isEmpty()) answerWithSdp(invite, "far" + number);
    return cm->callList.front();
  }
  void answerWithSdp(const QString& request, const QString& tag = "far") {
    const auto r = parsed(request);
    const QString body = kqtest::engineSdp("answer");
    socket().fireData("SIP/2.0 200 OK\r\nVia: " + r->getHeaders("via").value(0) + ";received=127.0.0.1\r\nTo: " +
                      *r->getHeader("to") + (r->to_tag ? "" : ";tag=" + tag) + "\r\nFrom: " + *r->getHeader("from") +
                      "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
                      "\r\nContact: <sip:far@192.0.2.9;transport=ws>\r\nContent-Type: application/sdp\r\n"
                      "Content-Length: " +
                      QString::number(body.toUtf8().size()) + "\r\n\r\n" + body);
  }
  // A request of the far end of an incoming call we answered, inside its dialog.
  void farRequest(const QString& callId, const QString& method, int cseq, const QString& extra = {},
                  const QString& body = {}) {
    socket().fireData(method + " sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKfar" +
                      QString::number(++branch_) +
                      "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: " + ourTo[callId] +
                      "\r\nCall-ID: " + callId + "\r\nCSeq: " + QString::number(cseq) + " " + method +
                      "\r\nMax-Forwards: 70\r\n" + extra + "Content-Length: " + QString::number(body.toUtf8().size()) +
                      "\r\n\r\n" + body);
  }
  void notify(const QString& callId, int cseq, const QString& sipfrag) {
    farRequest(callId, "NOTIFY", cseq,
               "Event: refer\r\nSubscription-State: terminated;reason=noresource\r\n"
               "Content-Type: message/sipfrag;version=2.0\r\n",
               sipfrag + "\r\n");
  }
  // Re-INVITEs we sent, answered with a description; their Call-IDs.
  QStringList answerReinvites() {
    QStringList ids;
    for (const auto& m : take()) {
      if (!m.startsWith("INVITE ") || !parsed(m)->to_tag) continue;
      ids << *parsed(m)->call_id;
      answerWithSdp(m);
    }
    return ids;
  }
  // The REFERs we sent as "Call-ID Refer-To", and the last REFER itself.
  QStringList refers(const QStringList& sent) {
    QStringList out;
    for (const auto& m : sent) {
      if (!m.startsWith("REFER ")) continue;
      lastRefer = m;
      if (!parsed(m)) {
        ADD_FAILURE() << "unreadable REFER " << m.toStdString();
        continue;
      }
      out << *parsed(m)->call_id + " " + *parsed(m)->getHeader("refer-to");
    }
    return out;
  }
  // Ends every call and forgets them.
  void endAll() {
    cm->terminateCalls();
    clock.advance(1000ms);
    clock.flush();
    take();
    ASSERT_TRUE(cm->calls().empty());
    log.clear();
  }
  // The kinds of the transfer and conference events on the stream.
  void watchKinds() {
    QObject::connect(&cm->callEvents(), &sip::CallEventStream::published, &context, [this](const bloc::CallEventPtr& e) {
      if (dynamic_cast<const sip::EventCallTransferSuccess*>(e.get())) kinds << "TransferSuccess";
      if (dynamic_cast<const sip::EventCallTransferFailed*>(e.get())) kinds << "TransferFailed";
      if (dynamic_cast<const sip::EventCallConferenceSuccess*>(e.get())) kinds << "ConferenceSuccess";
    });
  }
  QString lastRefer;
  QStringList kinds;
  int branch_ = 0;
  // Participants format their numbers for the user's country.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
};

// Which call carries the platform REFER: the chosen one only for an outgoing call to
// an outside number while the other call is no queue call; the other one otherwise.
TEST_F(CombineTest, TheMergeReferGoesOnTheRightCallAndNamesTheOther) {
  startRegistered();
  struct Case {
    const char* name;
    QString chosenNumber;  // empty: the chosen call is incoming
    QString otherHeaders;
    bool onChosen;
  };
  const std::vector<Case> cases = {
      {"outside number", "2125550177", "X-Orvix-Call-Id: CA-O\r\n", true},
      {"outside number, the other is a queue call", "2125550177", "X-Orvix-Call-Id: CA-O\r\nX-Queue-Name: Sales\r\n",
       false},
      {"extension", "2001", "X-Orvix-Call-Id: CA-O\r\n", false},
      {"incoming", "", "X-Orvix-Call-Id: CA-O\r\n", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString otherId = "route-o" + QString::number(++n);
    const auto other = incoming(otherId, c.otherHeaders);
    establish(other, otherId);
    std::shared_ptr<sip::Call> chosen;
    if (c.chosenNumber.isEmpty()) {
      chosen = incoming("route-c" + QString::number(n), "X-Orvix-Call-Id: CA-C\r\n");
      establish(chosen, "route-c" + QString::number(n));
    } else {
      chosen = outgoing(c.chosenNumber);
      chosen->storedOrvixCallId = "CA-C";
    }
    ASSERT_TRUE(chosen->session->isEstablished()) << c.name;
    cm->mergeToConference(chosen);
    clock.advance(1000ms);
    const QStringList sent = refers(take());
    ASSERT_EQ(sent.size(), 1) << c.name;
    const auto& carrier = c.onChosen ? chosen : other;
    const QString named = c.onChosen ? "CA-O" : "CA-C";
    EXPECT_TRUE(sent[0].startsWith(*parsed(lastRefer)->call_id)) << c.name;
    EXPECT_EQ(parsed(lastRefer)->call_id, carrier->session->outgoingInvite()
                                              ? std::optional<QString>(carrier->session->outgoingInvite()->call_id)
                                              : carrier->session->incomingInvite()->call_id)
        << c.name;
    EXPECT_TRUE(sent[0].contains(QRegularExpression("<sips?:twc" + named + "@"))) << c.name << " " << sent[0].toStdString();
    answer(lastRefer, 603);
    clock.advance(400ms);
    endAll();
  }
  // A call that has ended is not merged.
  const auto gone = incoming("route-gone", "X-Orvix-Call-Id: CA-G\r\n");
  establish(gone, "route-gone");
  incoming("route-other", "X-Orvix-Call-Id: CA-H\r\n");
  gone->session->terminate();
  take();
  cm->mergeToConference(gone);
  clock.advance(2000ms);
  EXPECT_TRUE(refers(take()).isEmpty());
}

// An accepted merge: the joined call takes the other call's participants and keeps its
// back-end record id, the microphone opened for it is stopped once granted, the joined
// call leaves hold with fresh media (without readying the speaker), and the call that
// was first when the merge began has its audio tracks switched off and on.
TEST_F(CombineTest, AcceptedMergeCarriesTheRecordsOverAndBringsTheJoinedCallBack) {
  startRegistered();
  a = incoming("carry-a", "X-Orvix-Call-Id: CA-A\r\n");
  establish(a, "carry-a");
  a->cdrCallId = "cdr-a";
  a->hold();
  EXPECT_EQ(answerReinvites(), QStringList{"carry-a"});
  ASSERT_TRUE(a->isOnHold());
  b = outgoing("2125550177");
  b->isAttemptingTransfer = true;
  ASSERT_EQ(b->session->participants.size(), 1u);
  const size_t aParticipants = a->session->participants.size();
  // The joined call is a (the other one); the REFER goes on b, the chosen outside number.
  QList<bool> toggles;
  for (const auto& track : b->session->localStream()->audioTracks())
    QObject::connect(track.get(), &webrtc::MediaStreamTrack::enabledChanged, &context, [&](bool on) { toggles << on; });
  const int capturesBefore = engine.devices.captures;
  cm->mergeToConference(b);
  clock.advance(1000ms);
  ASSERT_EQ(refers(take()).size(), 1);
  answer(lastRefer, 202);
  EXPECT_TRUE(a->isConference);
  EXPECT_FALSE(b->isConference);
  // The chosen call is no longer a transfer's consultation call.
  EXPECT_FALSE(b->isAttemptingTransfer);
  EXPECT_EQ(a->mergedCdrCallId, std::optional<QString>("cdr-a"));
  ASSERT_EQ(a->session->participants.size(), aParticipants + 1);
  EXPECT_EQ(a->session->participants.back().firstName, "Pat");
  ASSERT_EQ(engine.devices.captures, capturesBefore + 1);
  EXPECT_TRUE(engine.devices.captured.back()->ended());
  // Nothing more until the 3 s wait for the platform's INVITE is over.
  EXPECT_TRUE(answerReinvites().isEmpty());
  EXPECT_TRUE(toggles.isEmpty());
  clock.advance(3000ms);
  EXPECT_EQ(answerReinvites(), QStringList{"carry-a"});
  EXPECT_FALSE(a->isOnHold());
  EXPECT_EQ(toggles.mid(0, 2), (QList<bool>{false, true}));
  clock.advance(100ms);
  EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED carry-af"});
  clock.advance(2000ms);
  EXPECT_FALSE(a->isSpeakerReady);
}

// The Replaces data of a standard transfer: the consultation call's far end, Call-ID,
// this side's tag and the far end's tag, whichever way the call went; none before the
// far end answered.
TEST_F(CombineTest, ReferDataNamesTheConsultationDialog) {
  startRegistered();
  const auto out = outgoing("2125550177");
  const auto data = cm->_buildReferOptions(*out);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->target, "+2125550177");
  EXPECT_EQ(data->replaces.call_id, out->session->outgoingInvite()->call_id);
  EXPECT_EQ(data->replaces.to_tag, "far2125550177");
  EXPECT_EQ(data->replaces.from_tag, parsed(out->session->outgoingInvite()->toString())->from_tag.value_or("?"));
  EXPECT_FALSE(data->replaces.from_tag.isEmpty());

  const auto in = incoming("xfer-in");
  establish(in, "xfer-in");
  const auto inData = cm->_buildReferOptions(*in);
  ASSERT_TRUE(inData);
  EXPECT_EQ(inData->target, "+2125550100");
  EXPECT_EQ(inData->replaces.call_id, "xfer-in");
  EXPECT_EQ(inData->replaces.to_tag, "from1");
  EXPECT_EQ(";tag=" + inData->replaces.from_tag, ourTo["xfer-in"].mid(ourTo["xfer-in"].indexOf(";tag=")));

  const auto ringing = outgoing("2125550188", false);
  EXPECT_FALSE(cm->_buildReferOptions(*ringing));
}

}  // namespace

namespace {

// A standard attended transfer settles on the far end's final NOTIFY: a 2xx, or the
// far end leaving the original call after its 202, completes it and ends both our legs
// (BYE on each, no leg is taken off hold); a final failure, or no final NOTIFY within
// 32 s of the 202, fails it: both calls stay as they were (the original held, the
// consultation up) and no platform REFER goes out. Only a refused REFER hands over to
// the platform transfer on the consultation call.
TEST_F(CombineTest, StandardTransferSettlesOnTheFinalNotify) {
  startRegistered();
  watchKinds();
  enum class Outcome { Completed, Failed, PlatformFallback, Abandoned };
  struct Case {
    const char* name;
    int referStatus;
    std::function<void(const QString&)> after;  // with the original's Call-ID
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"NOTIFY 200", 202, [this](const QString& id) { notify(id, 3, "SIP/2.0 200 OK"); }, Outcome::Completed},
      {"NOTIFY 486", 202, [this](const QString& id) { notify(id, 3, "SIP/2.0 486 Busy Here"); }, Outcome::Failed},
      {"NOTIFY 503", 202, [this](const QString& id) { notify(id, 3, "SIP/2.0 503 Service Unavailable"); },
       Outcome::Failed},
      {"NOTIFY 302", 202, [this](const QString& id) { notify(id, 3, "SIP/2.0 302 Moved Temporarily"); },
       Outcome::Failed},
      {"no final NOTIFY",
       202,
       [this](const QString&) {
         clock.advance(30999ms);  // 32 s from the 202, less the second before the Trying
         EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
         clock.advance(1ms);
       },
       Outcome::Failed},
      {"the far end leaves the original", 202, [this](const QString& id) { farRequest(id, "BYE", 3); },
       Outcome::Completed},
      {"we leave the original", 202, [this](const QString&) { cm->callList.back()->session->terminate(); },
       Outcome::Abandoned},
      {"REFER refused", 403, {}, Outcome::PlatformFallback},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString originalId = "xfer-" + QString::number(++n);
    const auto original = incoming(originalId, "X-Orvix-Call-Id: CA-X\r\n");
    establish(original, originalId);
    for (const auto& pc : engine.connections)
      if (pc) pc->connection = webrtc::PeerConnectionState::Connected;
    // The consultation call: the active call is held first.
    const auto consultation = outgoing("2125550177", true, Json::object());
    ASSERT_TRUE(original->isOnHold());
    ASSERT_TRUE(consultation->isAttemptingTransfer);
    log.clear();
    kinds.clear();

    cm->attendedTransfer(consultation, consultation->isAttemptingTransfer);
    const QStringList sent = refers(take());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(*parsed(lastRefer)->call_id, originalId);
    const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v, "!*'()")); };
    const QString fromTag = *parsed(consultation->session->outgoingInvite()->toString())->from_tag;
    const QString referTo = *parsed(lastRefer)->getHeader("refer-to");
    EXPECT_TRUE(referTo.startsWith("<sip:+2125550177@sip.example.com?Replaces=")) << referTo.toStdString();
    EXPECT_TRUE(referTo.endsWith("?Replaces=" + enc(consultation->session->outgoingInvite()->call_id) +
                                 "%3Bto-tag%3Dfar2125550177%3Bfrom-tag%3D" + enc(fromTag) + ">"))
        << referTo.toStdString();
    answer(lastRefer, c.referStatus);
    if (c.after) {
      // Trying is no outcome yet.
      clock.advance(1000ms);
      notify(originalId, 2, "SIP/2.0 100 Trying");
      EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
      EXPECT_TRUE(original->isAttemptingTransfer);
      EXPECT_TRUE(consultation->isAttemptingTransfer);
      c.after(originalId);
    }
    // Our hang-ups take their 200 ms before the BYE.
    clock.advance(600ms);
    const QStringList after = take();
    const QStringList platform = refers(after);
    QStringList byes;
    for (const auto& m : after)
      if (m.startsWith("BYE ")) byes << *parsed(m)->call_id;
    QStringList reinvites;
    for (const auto& m : after)
      if (m.startsWith("INVITE ") && parsed(m)->to_tag) reinvites << *parsed(m)->call_id;
    const QString consultationId = consultation->session->outgoingInvite()->call_id;
    switch (c.outcome) {
      case Outcome::Completed:
        EXPECT_TRUE(platform.isEmpty());
        EXPECT_EQ(log.filter("CALL_CONFERENCED").value(0), "listener CALL_CONFERENCED " + (originalId + "from1").left(8));
        EXPECT_EQ(kinds, QStringList{"TransferSuccess"});
        // Both legs end here (the far end that left has its BYE already), none comes off hold.
        EXPECT_TRUE(byes.contains(consultationId)) << byes.join(",").toStdString();
        EXPECT_EQ(byes.contains(originalId), std::string(c.name) != "the far end leaves the original")
            << byes.join(",").toStdString();
        EXPECT_TRUE(reinvites.isEmpty()) << reinvites.join(",").toStdString();
        EXPECT_TRUE(original->session->isEnded());
        EXPECT_TRUE(consultation->session->isEnded());
        // When the far end left, its end is reported first.
        if (std::string(c.name) == "the far end leaves the original") {
          EXPECT_LT(log.indexOf(QRegularExpression("listener ENDED.*")),
                    log.indexOf(QRegularExpression("listener CALL_CONFERENCED.*")));
        }
        break;
      case Outcome::Failed:
        EXPECT_TRUE(platform.isEmpty()) << platform.join(",").toStdString();
        EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED_FAIL " + (originalId + "from1").left(8)});
        EXPECT_EQ(kinds, QStringList{"TransferFailed"});
        // Both calls as they were: no BYE, no re-INVITE; the original held, the consultation up.
        EXPECT_TRUE(byes.isEmpty()) << byes.join(",").toStdString();
        EXPECT_TRUE(reinvites.isEmpty()) << reinvites.join(",").toStdString();
        EXPECT_TRUE(original->isOnHold());
        EXPECT_FALSE(original->isConference);
        EXPECT_FALSE(original->session->isEnded());
        EXPECT_FALSE(consultation->session->isEnded());
        break;
      case Outcome::Abandoned:
        EXPECT_TRUE(platform.isEmpty());
        EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
        break;
      case Outcome::PlatformFallback:
        ASSERT_EQ(platform.size(), 1);
        EXPECT_EQ(*parsed(lastRefer)->call_id, consultationId);
        EXPECT_TRUE(platform[0].contains(QRegularExpression(" <sips?:twcCA-X@[^?]*>$"))) << platform[0].toStdString();
        EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
        EXPECT_TRUE(original->isAttemptingTransfer);
        answer(lastRefer, 603);
        EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED_FAIL " + (originalId + "from1").left(8)});
        EXPECT_EQ(kinds, QStringList{"TransferFailed"});
        break;
    }
    EXPECT_FALSE(original->isAttemptingTransfer);
    EXPECT_FALSE(consultation->isAttemptingTransfer);
    // A late NOTIFY, or the end of the limit, changes nothing.
    const auto callReports = [this] { return log.filter(QRegularExpression("^listener (?!Registration)")); };
    const QStringList reports = callReports();
    if (!original->session->isEnded()) notify(originalId, 9, "SIP/2.0 200 OK");
    clock.advance(33s);
    EXPECT_EQ(callReports(), reports);
    EXPECT_TRUE(refers(take()).isEmpty());
    endAll();
  }
}

// The platform transfer: "twc" + the original's platform id on the consultation call.
// Its 202 is no conference yet: the platform's INVITE for the joined call, or a final
// 2xx NOTIFY, confirms it (the original is then a conference leg and leaves hold); a
// final failure NOTIFY, or nothing within 32 s, fails it with the original still held.
// A consultation call without a number to refer to goes there at once.
TEST_F(CombineTest, PlatformTransferIsAConferenceOnlyOnceThePlatformConfirmsIt) {
  startRegistered();
  watchKinds();
  enum class Outcome { Confirmed, Failed };
  struct Case {
    const char* name;
    std::function<void(const QString&)> after;  // with the consultation's Call-ID
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"the platform's INVITE", [this](const QString&) { incoming("twc-joined", {}, "2125550100", true); },
       Outcome::Confirmed},
      {"NOTIFY 200", [this](const QString& id) { notify(id, 3, "SIP/2.0 200 OK"); }, Outcome::Confirmed},
      {"NOTIFY 404", [this](const QString& id) { notify(id, 3, "SIP/2.0 404 Not Found"); }, Outcome::Failed},
      {"nothing",
       [this](const QString&) {
         clock.advance(31999ms);
         EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
         clock.advance(1ms);
       },
       Outcome::Failed},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString originalId = "twc-o" + QString::number(++n);
    const QString consultationId = "twc-c" + QString::number(n);
    const auto original = incoming(originalId, "X-Orvix-Call-Id: CA-T\r\n");
    establish(original, originalId);
    for (const auto& pc : engine.connections)
      if (pc) pc->connection = webrtc::PeerConnectionState::Connected;
    original->hold();
    EXPECT_EQ(answerReinvites(), QStringList{originalId});
    ASSERT_TRUE(original->isOnHold());
    // A far end known by name only: no target for a standard transfer.
    const auto consultation = incoming(consultationId, {}, "frontdesk");
    establish(consultation, consultationId);
    ASSERT_TRUE(consultation->remote_identity().isEmpty());
    log.clear();
    kinds.clear();
    cm->attendedTransfer(consultation, true);
    EXPECT_TRUE(original->isAttemptingTransfer);
    ASSERT_EQ(refers(take()), QStringList{consultationId + " <sip:twcCA-T@sip.example.com>"});
    answer(lastRefer, 202);
    EXPECT_TRUE(log.filter("CALL_CONFERENCED").isEmpty());
    EXPECT_TRUE(kinds.isEmpty());
    EXPECT_FALSE(original->isConference);
    c.after(consultationId);
    if (c.outcome == Outcome::Confirmed) {
      EXPECT_EQ(log.filter("CALL_CONFERENCED"), QStringList{"listener CALL_CONFERENCED " + (originalId + "from1").left(8)});
      EXPECT_EQ(kinds, QStringList{"TransferSuccess"});
      EXPECT_TRUE(original->isConference);
      EXPECT_EQ(answerReinvites(), QStringList{originalId});
      EXPECT_FALSE(original->isOnHold());
    } else {
      EXPECT_EQ(log.filter("CALL_CONFERENCED"),
                QStringList{"listener CALL_CONFERENCED_FAIL " + (originalId + "from1").left(8)});
      EXPECT_EQ(kinds, QStringList{"TransferFailed"});
      EXPECT_FALSE(original->isConference);
      EXPECT_TRUE(answerReinvites().isEmpty());
      EXPECT_TRUE(original->isOnHold());
      EXPECT_FALSE(consultation->session->isEnded());
    }
    EXPECT_FALSE(original->isAttemptingTransfer);
    EXPECT_FALSE(consultation->isAttemptingTransfer);
    const auto conferenceReports = [this] { return log.filter("CALL_CONFERENCED"); };
    const QStringList reports = conferenceReports();
    clock.advance(33s);
    EXPECT_EQ(conferenceReports(), reports);
    endAll();
  }
}

}  // namespace

namespace {

// Answering opens the microphone once through the manager before the session takes
// its own; that first one only had to be granted and is stopped, the call's stays on.
TEST_F(CombineTest, TheMicrophoneOpenedBeforeAnsweringIsStoppedOnceGranted) {
  startRegistered();
  const auto call = incoming("answer-1");
  const int before = engine.devices.captures;
  core::spawn(call->answer(cm->_answerOptions()), "answer");
  QStringList sent;
  for (const auto& m : take()) sent << m.left(m.indexOf("\r\n"));
  EXPECT_TRUE(sent.contains("SIP/2.0 200 OK")) << sent.join(" | ").toStdString();
  ASSERT_EQ(engine.devices.captures, before + 2);
  const auto granted = engine.devices.captured[before];
  const auto used = engine.devices.captured[before + 1];
  EXPECT_TRUE(granted->ended());
  EXPECT_FALSE(used->ended());
  ASSERT_TRUE(call->session->localStream());
  EXPECT_EQ(call->session->localStream()->audioTracks().value(0), used);
}

}  // namespace
