// The user agent over a fake socket on the virtual clock: registration with
// digest challenges, refresh, 423, unregister, failures; routing of received
// requests; MESSAGE and OPTIONS handlers; dialogs.

#include "sip/ua.h"

#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "sip/dialog.h"
#include "sip/exceptions.h"
#include "sip/message.h"
#include "sip/outgoing_request.h"
#include "sip/parser.h"
#include "sip/registration_storage.h"
#include "sip/registrator.h"
#include "sip/transports/sip_message_log.h"
#include "sip/request_sender.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/utils.h"
#include "transports/fake_socket.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Lets tests write headers with bare newlines. The input must not hold CRLF already, since its
// line feeds would be expanded again.
QString crlf(const QString& text) { return QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// A received request's fields, for answering what the user agent sent.
std::shared_ptr<sip::IncomingRequest> parseSent(const QString& text) {
  // Yields null when the text does not parse as a request, which answer() checks before it reads
  // any field.
  return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, nullptr));
}

// Turns an awaited result into a value a test can poll. The optional stays empty until the task
// finishes, which separates "not yet" from a false answer; it must outlive the task.
QCoro::Task<void> record(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

QString statusLine(const QString& message) { return message.left(message.indexOf("\r\n")); }

// Puts the agent on a fake socket and plays the registrar by hand: take() or single() fetches what
// was sent, answer() replies to it, and the clock drives refreshes and timeouts. Registration and
// disconnect events land in one list, so their order is checked as well.
class UserAgentTest : public ::testing::Test {
 protected:
  // Builds a new agent on whatever socket currently points to. The adjust callback runs after the
  // defaults are set, so it can override any of them. Calling make() again replaces the earlier
  // agent.
  void make(std::function<void(sip::config::Given&)> adjust = {}) {
    sip::config::Given g;
    g.sockets = sip::SocketList{socket};
    g.uri = "sip:alice@example.com";
    g.password = "secret";
    g.register_expires = 60;
    g.transport_type = sip::TransportType::WS;
    if (adjust) adjust(g);
    ua = std::make_unique<sip::UA>(g);
    ua->on<sip::EventRegistered>([this](const sip::EventRegistered& e) { events << "registered " + e.cause.toString(); });
    ua->on<sip::EventUnregister>([this](const sip::EventUnregister& e) { events << "unregister " + e.cause.toString(); });
    ua->on<sip::EventRegistrationFailed>([this](const sip::EventRegistrationFailed& e) {
      events << "failed " + e.cause.toString();
    });
    ua->on<sip::EventSocketDisconnected>([this](const sip::EventSocketDisconnected&) { events << "disconnected"; });
  }
  // start() only begins connecting; the link is up once the fake reports its open event, and
  // unless registering is turned off the first REGISTER follows.
  void startAndOpen() {
    ua->start();
    socket->fireOpen();
  }
  // Empties the record as it returns it, so that each look covers only what was sent since the
  // previous one.
  QStringList take() {
    QStringList out = socket->sent;
    socket->sent.clear();
    return out;
  }
  // The one message sent since the last look.
  QString single() {
    const QStringList sent = take();
    EXPECT_EQ(sent.size(), 1) << sent.join("\n----\n").toStdString();
    return sent.value(0);
  }
  // Builds the response from the request's own Via, From, Call-ID and CSeq, which is what lets the
  // agent match it to its transaction. A To without a tag gets one made from the code, for example
  // srv401. Lines in extra must each end in a newline, since Content-Length follows directly.
  void answer(const QString& request, int code, const QString& extra = {}, const QString& reason = {}) {
    const auto r = parseSent(request);
    ASSERT_TRUE(r) << request.toStdString();
    QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(reason.isEmpty() ? sip::reasonPhrase(code).value_or("X") : reason);
    text += "Via: " + r->getHeaders("via").value(0) + ";received=127.0.0.1\r\n";
    text += "To: " + *r->getHeader("to") + (r->to_tag ? "" : ";tag=srv" + QString::number(code)) + "\r\n";
    text += "From: " + *r->getHeader("from") + "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
            "\r\n" + crlf(extra) + "Content-Length: 0\r\n\r\n";
    socket->fireData(text);
  }
  // Our contact as the registrar lists it back.
  QString ourContact(int expires) const {
    return "Contact: <" + ua->contact().uri->toString() + ">;expires=" + QString::number(expires) + "\n";
  }

  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<kqtest::FakeSocket> socket = std::make_shared<kqtest::FakeSocket>();
  std::unique_ptr<sip::UA> ua;
  QStringList events;
};

TEST_F(UserAgentTest, ConfigurationLoadedIntoTheUserAgent) {
  make();
  const sip::Settings& c = ua->configuration();
  EXPECT_EQ(c.call_id_prefix->size(), 5);
  EXPECT_EQ(c.hostport_params, QString("example.com"));
  EXPECT_EQ(c.authorization_user, QString("alice"));
  EXPECT_EQ(c.registrar_server->toString(), QString("sip:example.com"));
  EXPECT_EQ(c.no_answer_timeout, 62000);
  EXPECT_TRUE(c.instance_id.has_value());
  EXPECT_EQ(ua->contact().uri->toString(), "sip:" + *ua->contact().uri->user + "@" + c.via_host + ";transport=WSS");
  EXPECT_EQ(ua->contact().uri->user->size(), 8);
  EXPECT_EQ(ua->registrator().contact(), "<" + ua->contact().uri->toString() +
                                             ">;+sip.ice;reg-id=1;+sip.instance=\"<urn:uuid:" + *c.instance_id + ">\"");
  EXPECT_EQ(ua->status(), sip::UA::INIT);

  // set() reports refusal through its result and leaves the setting as it was. The host in the Via
  // is not open to change after construction.
  EXPECT_FALSE(ua->set("via_host", "x.invalid"));
  EXPECT_NE(ua->configuration().via_host, QString("x.invalid"));
  // The hash and the plain password replace each other: setting ha1 drops the password, and a
  // password can be set again later.
  EXPECT_TRUE(ua->set("ha1", "00112233445566778899aabbccddeeff"));
  EXPECT_FALSE(ua->configuration().password);
  EXPECT_TRUE(ua->set("password", "again"));
  EXPECT_EQ(ua->configuration().password, QString("again"));
  EXPECT_FALSE(ua->set("uri", "not a uri"));
  EXPECT_TRUE(ua->set("uri", "sip:bob@example.com"));
  // A bare user name is completed with the configured domain.
  EXPECT_EQ(ua->normalizeTarget("carol")->toString(), QString("sip:carol@example.com"));
  // An empty configuration must fail in the constructor, so no half-configured agent can exist.
  EXPECT_THROW({ sip::UA bad{sip::config::Given{}}; }, sip::ConfigurationError);
}

// Follows one registration through its whole life: challenge, authorised resend, acceptance, a
// refresh that is challenged again and a very short lifetime. The CSeq rises by one with each
// REGISTER sent, whether it is a resend or a refresh.
TEST_F(UserAgentTest, RegisterThroughAChallengeThenRefresh) {
  make();
  startAndOpen();
  EXPECT_EQ(ua->status(), sip::UA::READY);
  const QString first = single();
  EXPECT_TRUE(first.startsWith("REGISTER sip:example.com SIP/2.0\r\n"));
  EXPECT_TRUE(first.contains("\r\nContact: " + ua->registrator().contact() + ";expires=60\r\nExpires: 60\r\n"));
  const qint64 cseq = parseSent(first)->cseq.value();
  EXPECT_EQ(cseq, 1);

  answer(first, 401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"abc\", qop=\"auth\"\n");
  const QString second = single();
  const auto resent = parseSent(second);
  // The authorised resend keeps the Call-ID but needs a higher CSeq and a new branch, since it is
  // a new transaction within the same registration.
  EXPECT_EQ(resent->cseq, 2);
  EXPECT_EQ(resent->call_id, parseSent(first)->call_id);
  EXPECT_NE(resent->via_branch, parseSent(first)->via_branch);
  const QString auth = resent->getHeader("authorization").value_or("");
  EXPECT_TRUE(auth.startsWith("Digest algorithm=MD5, username=\"alice\", realm=\"example.com\", nonce=\"abc\", "
                              "uri=\"sip:example.com\", response=\""))
      << auth.toStdString();
  // The password gives way to its hash once a challenge was answered.
  EXPECT_FALSE(ua->configuration().password);
  EXPECT_EQ(ua->configuration().ha1, sip::utils::calculateMD5("alice:example.com:secret"));
  // The realm equals the server's domain, so it is kept as the preferred one until stop() clears
  // it.
  EXPECT_EQ(sip::pendingPreferredRealm(), QString("example.com"));

  // The answer to the first attempt is stale now.
  answer(first, 200, ourContact(60));
  EXPECT_TRUE(events.isEmpty());
  // Lists a foreign contact first, with a shorter lifetime, to check that the agent takes the
  // value from its own entry.
  answer(second, 200, "Contact: <sip:other@192.0.2.1>;expires=30\n" + ourContact(40));
  EXPECT_EQ(events, QStringList{"registered Code: [200], Cause: registered, Reason: OK"});
  EXPECT_TRUE(ua->isRegistered());
  events.clear();

  // Refresh 5 s before the listed lifetime; the refresh raises nothing new.
  clock.advance(34999ms);
  // The refresh is due at 40 - 5 = 35 s after the answer, that is 34999 + 1 ms. Had the foreign
  // entry been used, it would have come at 30 - 5 = 25 s and shown up here.
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  const QString refresh = single();
  EXPECT_EQ(parseSent(refresh)->cseq, 3);
  answer(refresh, 401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"def\"\n");
  const QString refreshed = single();
  EXPECT_EQ(parseSent(refreshed)->cseq, 4);
  // A lifetime of 3 s is shorter than the 5 s margin, so the subtraction would give a negative
  // delay. The refresh is expected after 5 s instead, which keeps a tiny lifetime from causing a
  // tight loop of requests.
  answer(refreshed, 200, ourContact(3));
  EXPECT_TRUE(events.isEmpty());
  clock.advance(4999ms);
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  EXPECT_TRUE(single().startsWith("REGISTER "));
  ua->stop();
  EXPECT_FALSE(sip::pendingPreferredRealm());
}

TEST_F(UserAgentTest, EveryAcceptedRegisterIsHandedToTheStoreAndAFailingStoreIsLogged) {
  std::vector<sip::ActiveRegistration> stored;
  bool failing = false;
  // The store is a coroutine, so the throw below is carried by its task and surfaces where that
  // task is awaited, not in the code that calls the store. The co_return is reached only on
  // success.
  sip::RegistrationStorage::ScopedStore store([&](sip::ActiveRegistration r) -> QCoro::Task<void> {
    if (failing) throw std::runtime_error("disk full");
    stored.push_back(std::move(r));
    co_return;
  });
  QStringList errors;
  sip::ScopedTransportLogSinks sinks({{}, {}, [&](const QString& line) { errors << line; }});
  make([](sip::config::Given& g) { g.register_extra_headers = QStringList{"X-Team: blue"}; });
  startAndOpen();
  const QString first = single();
  answer(first, 200, "Contact: <sip:other@192.0.2.1>;expires=30\n");  // not ours: nothing stored
  EXPECT_TRUE(stored.empty());
  // A 200 that does not list our contact counts as unregistered, so the agent tries again after
  // this interval. The accepted request is therefore the second one, which explains the CSeq of 2
  // in the expected record.
  clock.advance(sip::Registrator::kUnlistedRetry);
  const QString second = single();
  answer(second, 200, ourContact(60));
  // Gives the asynchronous store a turn of the event loop before its result is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(stored.size(), 1u);
  const sip::ActiveRegistration expected{*parseSent(second)->call_id, ua->registrator().contact(), 2,
                                         QStringList{"X-Team: blue"}, "sip:example.com", "sip:alice@example.com"};
  EXPECT_EQ(stored[0], expected);

  // A refresh is stored too, with the CSeq the registrar saw last.
  clock.advance(55s);
  // The refresh leaves 5 s before the 60 s lifetime ends, hence the 55 s step.
  answer(single(), 200, ourContact(60));
  QCoreApplication::processEvents();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].cseq, 3);

  // From here on storing fails. The error must reach the log, while the registration itself stays
  // valid, since the registrar has accepted it.
  failing = true;
  clock.advance(55s);
  answer(single(), 200, ourContact(60));
  QCoreApplication::processEvents();
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(errors, QStringList{"Registrator: Error storing registration: disk full"});
  EXPECT_TRUE(ua->isRegistered());
}

// A second 401 to a request that already carried credentials is final, even with a new nonce.
// Without this limit, a registrar that keeps rejecting the password would keep the agent
// resending.
TEST_F(UserAgentTest, ChallengesAnsweredOncePerRequest) {
  make();
  startAndOpen();
  const QString first = single();
  answer(first, 401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"a\"\n");
  const QString second = single();
  answer(second, 401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"b\"\n");
  EXPECT_TRUE(take().isEmpty());
  EXPECT_EQ(events, QStringList{"failed Code: [401], Cause: Authentication Error, Reason: Unauthorized"});
}

TEST_F(UserAgentTest, ARealmOutsideTheServerDomainIsNoEndpoint) {
  // The pending realm is shared by the whole process, so a value left by an earlier test has to go
  // first.
  sip::pendingPreferredRealm().reset();
  make();
  startAndOpen();
  answer(single(), 401, "WWW-Authenticate: Digest realm=\"evil.net\", nonce=\"a\"\n");
  // The challenge is still answered with credentials; what the foreign realm must not do is become
  // the preferred endpoint.
  EXPECT_TRUE(parseSent(single())->hasHeader("authorization"));
  EXPECT_FALSE(sip::pendingPreferredRealm());
}

TEST_F(UserAgentTest, RegistrationOutcomes) {
  // One answer to the first REGISTER. The registered flag describes the state right after that
  // answer, and resendsAtOnce expects a new request without any clock step.
  struct Case {
    const char* name;
    int code;
    QString extra;
    QStringList events;
    bool registered;
    bool resendsAtOnce;
  };
  const Case cases[] = {
      {"forbidden", 403, "", {"failed Code: [403], Cause: Rejected, Reason: Forbidden"}, false, false},
      {"423 raises the lifetime", 423, "Min-Expires: 1800\n", {}, false, true},
      {"423 without a minimum", 423, "", {"failed Code: [423], Cause: SIP Failure Code, Reason: Interval Too Brief"},
       false, false},
      {"2xx without our contact", 200, "Contact: <sip:other@192.0.2.1>;expires=30\n",
       {"failed Code: [200], Cause: SIP Failure Code, Reason: OK"}, false, false},
      {"2xx without any contact", 200, "", {"failed Code: [200], Cause: SIP Failure Code, Reason: OK"}, false, false},
  };
  for (const Case& c : cases) {
    // A new socket for each case keeps its record of sent messages apart from those of the
    // previous agent. It has to be set before make(), which copies it into the configuration.
    socket = std::make_shared<kqtest::FakeSocket>();
    events.clear();
    make();
    startAndOpen();
    answer(single(), c.code, c.extra);
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_EQ(ua->isRegistered(), c.registered) << c.name;
    const QStringList sent = take();
    EXPECT_EQ(sent.size(), c.resendsAtOnce ? 1 : 0) << c.name;
    if (c.resendsAtOnce) {
      // Min-Expires of 1800 replaces the configured 60 in both places that carry the lifetime, the
      // Contact parameter and the Expires header.
      EXPECT_TRUE(sent[0].contains(";expires=1800\r\nExpires: 1800\r\n")) << c.name;
      answer(sent[0], 200, ourContact(1800));
      EXPECT_TRUE(ua->isRegistered()) << c.name;
    }
  }
}

TEST_F(UserAgentTest, AnUnlistedRegistrationIsRetried) {
  make();
  startAndOpen();
  answer(single(), 200, ourContact(60));
  EXPECT_TRUE(ua->isRegistered());
  events.clear();
  clock.advance(55s);
  // The refresh succeeds by its code but lists someone else only, so our binding is gone. Because
  // the agent was registered before, the failure is followed by an unregister event.
  answer(single(), 200, "Contact: <sip:other@192.0.2.1>;expires=30\n");
  EXPECT_FALSE(ua->isRegistered());
  EXPECT_EQ(events, (QStringList{"failed Code: [200], Cause: SIP Failure Code, Reason: OK",
                                 "unregister Code: [200], Cause: SIP Failure Code, Reason: OK"}));
  clock.advance(sip::Registrator::kUnlistedRetry - 1ms);
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  answer(single(), 200, ourContact(60));
  EXPECT_TRUE(ua->isRegistered());
}

// Covers three endings of a REGISTER: a timeout while never registered, a timeout of a refresh,
// and a send that the link refuses. Only the last two reach the application.
TEST_F(UserAgentTest, TimeoutsAndTransportErrors) {
  make();
  startAndOpen();
  // Fetches and discards the REGISTER, which is left unanswered on purpose. The 32 s that follow
  // are the usual SIP transaction timeout, 64 times 500 ms.
  single();
  // A timeout before any registration raises nothing.
  clock.advance(32s);
  EXPECT_TRUE(events.isEmpty());
  ua->register_();
  answer(single(), 200, ourContact(60));
  events.clear();
  // A refresh that times out ends the registration.
  clock.advance(55s);
  single();
  clock.advance(32s);
  EXPECT_EQ(events, QStringList{"unregister Code: [408], Cause: Request Timeout, Reason: Request Timeout"});
  EXPECT_FALSE(ua->isRegistered());
  events.clear();
  // A send the link refuses is a transport error: a failure with status 500.
  socket->open = false;
  ua->register_();
  // Raised within the call to register_(), with no clock step between. The registrator must also
  // leave its registering state, or later attempts would find it busy.
  EXPECT_EQ(events, QStringList{"failed Code: [500], Cause: SIP Failure Code, Reason: Connection Error"});
  EXPECT_FALSE(ua->registrator().registering());
}

TEST_F(UserAgentTest, LossOfTheLinkEndsRegistrationAndTransactions) {
  make();
  startAndOpen();
  answer(single(), 200, ourContact(60));
  // Lets the finished REGISTER transaction end, so that the count of 1 below stands for the
  // OPTIONS request alone.
  clock.flush();
  events.clear();
  int destroyed = 0;
  ua->on<sip::EventTransactionDestroyed>([&](const auto&) { ++destroyed; });
  auto options = std::make_shared<sip::OutgoingRequest>(sip::SipMethod::OPTIONS, sip::URI::parse("sip:example.com"),
                                                        *ua);
  auto handlers = std::make_shared<sip::EventManager>();
  bool transportError = false;
  handlers->on<sip::EventOnTransportError>([&](const auto&) { transportError = true; });
  // The test keeps no reference to the sender after this line; the outcome reaches it through the
  // handlers.
  std::make_shared<sip::RequestSender>(*ua, options, handlers)->send();
  EXPECT_EQ(ua->transactions().size(), 1);
  // Losing the link ends the open transactions at once, without waiting for their timers, and
  // tells the request's handler. The application hears of the disconnect first and of the lost
  // registration second.
  socket->fireClose();
  EXPECT_EQ(ua->transactions().size(), 0);
  EXPECT_TRUE(transportError);
  EXPECT_GE(destroyed, 1);
  EXPECT_EQ(events, (QStringList{"disconnected", "unregister Code: [0], Cause: unregistered, Reason: "}));
  EXPECT_EQ(ua->status(), sip::UA::NOT_READY);
}

TEST_F(UserAgentTest, UnregisterOneAndAll) {
  make();
  startAndOpen();
  answer(single(), 200, ourContact(60));
  events.clear();
  // The agent counts as unregistered as soon as the request is out, but the event waits for the
  // registrar's answer. A second call then finds nothing registered and sends nothing.
  ua->unregister();
  const QString one = single();
  EXPECT_TRUE(one.contains("\r\nContact: " + ua->registrator().contact() + ";expires=0\r\nExpires: 0\r\n"));
  EXPECT_FALSE(ua->isRegistered());
  answer(one, 200);
  EXPECT_EQ(events, QStringList{"unregister Code: [200], Cause: unregistered, Reason: OK"});
  ua->unregister();
  EXPECT_TRUE(take().isEmpty());

  // Not registered: nothing is sent and the answer is false after 5 s.
  std::optional<bool> result;
  // The callback form and the awaitable form are tested side by side; both must give their answer
  // at exactly 5 s.
  ua->unregisterAll([&](bool r) { result = r; });
  std::optional<bool> awaited;
  auto awaiting = record(ua->unregisterAll(), &awaited);
  clock.advance(4999ms);
  EXPECT_FALSE(result);
  EXPECT_FALSE(awaited);
  clock.advance(1ms);
  EXPECT_EQ(result, false);
  EXPECT_EQ(awaited, false);
  EXPECT_TRUE(take().isEmpty());

  ua->register_();
  answer(single(), 200, ourContact(60));
  awaited.reset();
  auto awaitingAll = record(ua->unregisterAll(), &awaited);
  const QString all = single();
  // The star removes every binding of the address, not just this agent's, and is only valid
  // together with an Expires of 0.
  EXPECT_TRUE(all.contains("\r\nContact: *\r\nExpires: 0\r\n"));
  // Even a refusal gives true, so the result says that the registrar answered and not that it
  // agreed.
  answer(all, 403);
  clock.flush();  // the awaiting coroutine resumes at the next turn of the loop
  EXPECT_EQ(awaited, true);
  result = awaited;
  clock.advance(10s);
  EXPECT_EQ(result, true);
}

TEST_F(UserAgentTest, StopUnregistersAndRestartRegistersAgain) {
  make();
  startAndOpen();
  answer(single(), 200, ourContact(60));
  ua->stop();
  EXPECT_EQ(ua->status(), sip::UA::USER_CLOSED);
  // stop() sends its unregister over the link that is still up. A second stop() must be silent, as
  // there is nothing left to take back.
  EXPECT_TRUE(single().contains(";expires=0\r\n"));
  ua->stop();
  EXPECT_TRUE(take().isEmpty());
  // The link stayed up: starting again finds it connected and registers.
  ua->start();
  EXPECT_EQ(ua->status(), sip::UA::READY);
  EXPECT_TRUE(single().startsWith("REGISTER "));
}

TEST_F(UserAgentTest, ARestartUsesTheConfiguredServerNotAnEndpointPreparedBefore) {
  // Prepared, not yet used: a later forced reconnect must not pick it up.
  make();
  startAndOpen();
  answer(single(), 200, ourContact(60));
  ua->transport()->setPreferredEndpoint("127.0.0.1");
  ua->stop();
  take();
  ua->start();
  // start() has dropped the prepared endpoint along with its realm, so the forced reconnect below
  // can only fall back to the configured socket.
  EXPECT_EQ(ua->transport()->preferredSocket(), nullptr);
  EXPECT_FALSE(ua->transport()->preferredRealm());
  ua->transport()->forceReconnect();
  EXPECT_EQ(ua->transport()->socket.get(), socket.get());
  EXPECT_EQ(ua->transport()->socket->url(), QString("wss://fake.test/ws"));

  // In use when stopped: the restart leaves it for the configured server.
  socket->fireOpen();
  take();
  // Second half: this time the endpoint is not just prepared but already carries the link when the
  // agent is stopped.
  ua->transport()->setPreferredEndpoint("127.0.0.1");
  ua->transport()->forceReconnect();
  ASSERT_EQ(ua->transport()->socket->url(), QString("wss://127.0.0.1:19306/ws"));
  ua->stop();
  // Read after stop() and before start(), so the difference counts the restart's connection alone.
  const int connects = socket->connects;
  ua->start();
  EXPECT_EQ(ua->transport()->socket.get(), socket.get());
  EXPECT_EQ(socket->connects, connects + 1);
  EXPECT_EQ(ua->transport()->preferredSocket(), nullptr);
  socket->fireOpen();
  EXPECT_EQ(ua->status(), sip::UA::READY);
  EXPECT_TRUE(single().startsWith("REGISTER sip:example.com "));
}

// A session that only records what reaches it. New and later requests go into the same list, so
// one size check covers both paths. Its id joins the Call-ID and the From tag that
// RoutingTest::request() writes, call-1 and from1.
struct StubSession final : sip::RTCSession {
  explicit StubSession(sip::UA& ua) : RTCSession(ua) {
    id = "call-1from1";
    _status = 1;
  }
  void end() { _status = STATUS_TERMINATED; }
  void receiveRequest(const std::shared_ptr<sip::IncomingRequest>& r) override { received.push_back(r); }
  void init_incoming(const std::shared_ptr<sip::IncomingRequest>& r) override { received.push_back(r); }
  std::vector<std::shared_ptr<sip::IncomingRequest>> received;
};

// Feeds requests to an agent that does not register, so after SetUp() whatever the socket records
// is a reaction to the request under test.
class RoutingTest : public UserAgentTest {
 protected:
  void SetUp() override {
    make([](sip::config::Given& g) { g.register_ = false; });
    startAndOpen();
    take();
  }
  // Writes a request from bob that always carries Call-ID call-1, From tag from1 and CSeq 1. Only
  // the branch changes from call to call, which makes each result a new transaction; sending the
  // same text twice is a retransmission. Header lines passed in extra must end in a newline,
  // because the empty line that closes the headers comes right after them.
  QString request(const QString& method, const QString& ruriUser, const QString& toTag = {},
                  const QString& extra = {}, const QString& scheme = "sip") {
    static int branch = 0;
    ++branch;
    // RFC 3261 8.1.1.5: the CSeq method is the request's own, CANCEL and ACK too.
    const QString cseqMethod = method;
    return crlf(method + " " + scheme + ":" + ruriUser + "@192.0.2.10 SIP/2.0\n" +
                "Via: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKroute" + QString::number(branch) + "\n" +
                "From: <sip:bob@example.com>;tag=from1\nTo: <sip:alice@example.com>" +
                (toTag.isEmpty() ? "" : ";tag=" + toTag) + "\nCall-ID: call-1\nCSeq: 1 " + cseqMethod + "\n" +
                "Contact: <sip:bob@192.0.2.1>\n" + extra + "\n");
  }
};

TEST_F(RoutingTest, AnswersByMethodAndDialog) {
  // The answers are status lines in the order sent, and an empty list demands silence. ACK has to
  // stay silent in each of its cases, since SIP never answers an ACK. An empty user stands for the
  // configured one.
  struct Case {
    const char* name;
    QString method;
    QString user;  // "" for alice
    QString toTag;
    QString extra;
    QString scheme;
    QStringList answers;
  };
  const Case cases[] = {
      {"not us", "MESSAGE", "carol", "", "", "sip", {"SIP/2.0 404 Not Found"}},
      {"ACK not us", "ACK", "carol", "", "", "sip", {}},
      {"sips", "MESSAGE", "", "", "", "sips", {"SIP/2.0 416 Unsupported URI Scheme"}},
      {"options", "OPTIONS", "", "", "", "sip", {"SIP/2.0 200 OK"}},
      {"options in dialog", "OPTIONS", "", "t1", "", "sip", {"SIP/2.0 200 OK"}},
      {"message unheard", "MESSAGE", "", "", "", "sip", {"SIP/2.0 405 Method Not Allowed"}},
      {"subscribe unheard", "SUBSCRIBE", "", "", "", "sip", {"SIP/2.0 405 Method Not Allowed"}},
      {"invite unheard", "INVITE", "", "", "", "sip", {"SIP/2.0 100 Trying", "SIP/2.0 405 Method Not Allowed"}},
      {"bye outside", "BYE", "", "", "", "sip", {"SIP/2.0 481 Call/Transaction Does Not Exist"}},
      {"bye no dialog", "BYE", "", "t1", "", "sip", {"SIP/2.0 481 Call/Transaction Does Not Exist"}},
      {"notify no dialog", "NOTIFY", "", "t1", "Event: refer\n", "sip", {"SIP/2.0 481 Subscription does not exist"}},
      {"notify outside", "NOTIFY", "", "", "Event: refer\n", "sip", {"SIP/2.0 200 OK"}},
      {"ack no dialog", "ACK", "", "t1", "", "sip", {}},
      {"cancel unknown", "CANCEL", "", "", "", "sip", {"SIP/2.0 481 Call/Transaction Does Not Exist"}},
      {"info outside", "INFO", "", "", "", "sip", {"SIP/2.0 405 Method Not Allowed"}},
      {"unknown method", "PUBLISH", "", "", "", "sip", {"SIP/2.0 501 Not Implemented"}},
      {"method names are case-sensitive", "options", "", "", "", "sip", {"SIP/2.0 501 Not Implemented"}},
      {"required extension we lack", "OPTIONS", "", "", "Require: replaces, 100rel\n", "sip",
       {"SIP/2.0 420 Bad Extension"}},
      {"required extension we have", "OPTIONS", "", "", "Require: replaces\n", "sip", {"SIP/2.0 200 OK"}},
      {"ACK is never refused for Require", "ACK", "", "t1", "Require: 100rel\n", "sip", {}},
  };
  int sipEvents = 0;
  ua->on<sip::EventSipEvent>([&](const auto&) { ++sipEvents; });
  for (const Case& c : cases) {
    clock.flush();  // transactions of the previous case end
    socket->fireData(request(c.method, c.user.isEmpty() ? *ua->configuration().uri->user : c.user, c.toTag, c.extra,
                             c.scheme));
    QStringList lines;
    for (const QString& m : take()) lines << statusLine(m);
    EXPECT_EQ(lines, c.answers) << c.name;
  }
  // Two cases carry an Event header in a NOTIFY, one with a To tag and one without, yet only one
  // event may come out of the whole table.
  EXPECT_EQ(sipEvents, 1);
  // What the refusals name.
  clock.flush();
  socket->fireData(request("PUBLISH", *ua->configuration().uri->user));
  EXPECT_TRUE(single().contains("\r\nAllow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\r\n"));
  clock.flush();
  // The two Require headers are taken together and the repeated 100rel is listed once, in the
  // order first seen.
  socket->fireData(request("MESSAGE", *ua->configuration().uri->user, "", "Require: 100rel,foo\nRequire: 100rel\n"));
  EXPECT_TRUE(single().contains("\r\nUnsupported: 100rel,foo\r\n"));
  // The contact's user is ours too.
  clock.flush();
  socket->fireData(request("OPTIONS", *ua->contact().uri->user));
  EXPECT_EQ(statusLine(single()), "SIP/2.0 200 OK");
}

TEST_F(RoutingTest, MessageAndOptionsHandlers) {
  QStringList seen;
  // Records applicantCount() from inside the handler: it is 1 while the message is being handled
  // and back to 0 once all is done, so a finished message is not kept.
  ua->on<sip::EventNewMessage>([&](const sip::EventNewMessage& e) {
    seen << "message " + e.originator + " " + e.message->direction() + " " + QString::number(ua->applicantCount());
  });
  // Throws on purpose. An exception from an application handler must not cost the sender its
  // answer, so 200 is still expected.
  ua->on<sip::EventNewOptions>([&](const sip::EventNewOptions&) { seen << "options"; throw std::runtime_error("x"); });
  socket->fireData(request("MESSAGE", "alice", {}, "Content-Type: text/plain\n"));
  EXPECT_EQ(statusLine(single()), "SIP/2.0 200 OK");
  clock.flush();
  socket->fireData(request("OPTIONS", "alice"));
  EXPECT_EQ(statusLine(single()), "SIP/2.0 200 OK");
  EXPECT_EQ(seen, (QStringList{"message remote incoming 1", "options"}));
  EXPECT_EQ(ua->applicantCount(), 0);
}

TEST_F(RoutingTest, IncomingCallsReachSessionsAndDialogs) {
  auto session = std::make_shared<StubSession>(*ua);
  ua->sessionFactory = [&](sip::UA&) { return session; };
  // The handler is empty but needed: with nobody listening for new sessions, an INVITE is refused
  // with 405, as the table in AnswersByMethodAndDialog shows.
  ua->on<sip::EventNewRTCSession>([](const auto&) {});
  const QString invite = request("INVITE", "alice");
  socket->fireData(invite);
  ASSERT_EQ(session->received.size(), 1u);
  EXPECT_EQ(statusLine(single()), "SIP/2.0 100 Trying");
  // A retransmission is absorbed.
  socket->fireData(invite);
  EXPECT_EQ(session->received.size(), 1u);
  auto incoming = session->received[0];
  // The stub never replies, so the local tag is set by hand. The dialog takes it over, and the BYE
  // below is routed by that same tag.
  incoming->to_tag = "local1";
  const auto dialog = sip::Dialog::create(session.get(), *ua, *incoming, "UAS");
  EXPECT_EQ(ua->dialogCount(), 1);
  take();

  socket->fireData(request("BYE", "alice", "local1"));
  EXPECT_EQ(session->received.size(), 2u);

  // Replaces naming the dialog: to the session while it lives, 603 once it ended.
  socket->fireData(request("INVITE", "alice", {}, "Replaces: call-1;to-tag=from1;from-tag=local1\n").replace("call-1\r", "call-2\r"));
  EXPECT_EQ(session->received.size(), 3u);
  session->end();
  socket->fireData(request("INVITE", "alice", {}, "Replaces: call-1;to-tag=from1;from-tag=local1\n").replace("call-1\r", "call-3\r"));
  QStringList lines;
  for (const QString& m : take()) lines << statusLine(m);
  // Checks the last line only, because a provisional 100 may come before the final answer.
  EXPECT_EQ(lines.last(), "SIP/2.0 603 Decline");
  socket->fireData(request("INVITE", "alice", {}, "Replaces: nope;to-tag=a;from-tag=b\n").replace("call-1\r", "call-4\r"));
  lines.clear();
  for (const QString& m : take()) lines << statusLine(m);
  EXPECT_EQ(lines.last(), "SIP/2.0 481 Call/Transaction Does Not Exist");
  dialog->terminate();
  EXPECT_EQ(ua->dialogCount(), 0);
}

// Adds an established call to the routing setup. The dialogs made here belong to Call-ID call-1
// with the tags local1 on our side and from1 on bob's, and inDialog() writes requests that fit
// them.
class DialogTest : public RoutingTest {
 protected:
  void SetUp() override {
    RoutingTest::SetUp();
    session = std::make_shared<StubSession>(*ua);
    ua->sessionFactory = [this](sip::UA&) { return session; };
    ua->on<sip::EventNewRTCSession>([](const auto&) {});
  }
  // An incoming call answered 200 here, with its UAS dialog.
  std::shared_ptr<sip::Dialog> answeredCall() {
    socket->fireData(request("INVITE", "alice", {}, "Record-Route: <sip:p1;lr>, <sip:p2;lr>\n"));
    auto invite = session->received.back();
    // Fixed before the reply, so that the 200 and the dialog share a tag the tests know. The final
    // take() discards the answers to the INVITE, leaving the record empty for the caller.
    invite->to_tag = "local1";
    invite->reply(200, std::nullopt, {"Contact: <sip:alice@h.invalid;transport=ws>"});
    take();
    return sip::Dialog::create(session.get(), *ua, *invite, "UAS");
  }
  QString inDialog(const QString& method, int cseq, const QString& extra = {}, const QString& body = {}) {
    QString text = request(method, "alice", "local1", extra + (body.isEmpty() ? "" : "Content-Length: " + QString::number(body.size()) + "\n"));
    // Relies on request() always writing CSeq 1. The body length is counted in characters, which
    // equals bytes as long as bodies are plain ASCII.
    text.replace("CSeq: 1 " + method, "CSeq: " + QString::number(cseq) + " " + method);
    return text + body;
  }
  std::shared_ptr<StubSession> session;
};

// Joined text is ambiguous: ab + c + d and a + bc + d both give abcd. Lookups must therefore use
// key(), which keeps the three parts separate, while toString() is no proof of identity.
TEST(DialogId, KeyIsATupleOfTheThreeIds) {
  const sip::DialogId a{"ab", "c", "d"};
  const sip::DialogId b{"a", "bc", "d"};
  EXPECT_EQ(a.toString(), b.toString());
  EXPECT_NE(a.key(), b.key());
  EXPECT_EQ((sip::DialogId{"a1", "b2", "c3"}.toString()), QString("a1b2c3"));
}

TEST_F(DialogTest, UasDialogChecksReceivedRequests) {
  const auto dialog = answeredCall();
  EXPECT_EQ(dialog->id, (sip::DialogId{"call-1", "local1", "from1"}));
  // The called side keeps the recorded routes in the order received; the calling side reverses
  // them, as UacDialogRouteSetIsReversed checks.
  EXPECT_EQ(dialog->routeSet(), (QStringList{"<sip:p1;lr>", "<sip:p2;lr>"}));
  EXPECT_EQ(dialog->remoteTarget().toString(), QString("sip:bob@192.0.2.1"));
  const size_t before = session->received.size();

  struct Case {
    const char* name;
    QString text;
    bool reachesSession;
    QString answer;  // status line sent by the dialog, if any
  };
  // The cases share one dialog and build on each other, so their order matters. The INVITE set the
  // remote CSeq to 1, INFO raises it to 2, and a BYE with 1 is then too old. The offer in CSeq 3
  // is left unanswered, which is why later offers are refused while an UPDATE without a body still
  // passes.
  const Case cases[] = {
      {"info in order", inDialog("INFO", 2), true, ""},
      {"old cseq", inDialog("BYE", 1), false, QString("SIP/2.0 500 Server Internal Error")},
      {"re-invite offer", inDialog("INVITE", 3, "", "v=0\r\n"), true, "SIP/2.0 100 Trying"},
      {"second offer while the first is unanswered", inDialog("INVITE", 4), false, QString("SIP/2.0 500 Server Internal Error")},
      {"update without a body passes", inDialog("UPDATE", 5), true, ""},
      {"update with an offer", inDialog("UPDATE", 6, "", "v=0\r\n"), false, QString("SIP/2.0 500 Server Internal Error")},
  };
  for (const Case& c : cases) {
    clock.flush();
    const size_t n = session->received.size();
    socket->fireData(c.text);
    EXPECT_EQ(session->received.size() > n, c.reachesSession) << c.name;
    const QStringList sent = take();
    QStringList lines;
    for (const QString& m : sent) lines << statusLine(m);
    if (c.answer.isEmpty()) {
      EXPECT_TRUE(lines.isEmpty()) << c.name << " " << lines.join(",").toStdString();
    } else {
      EXPECT_TRUE(lines.contains(c.answer)) << c.name << " " << lines.join(",").toStdString();
    }
    // Refusals caused by a pending offer must name a retry time of 1 to 10 s. The check is chosen
    // by the word "offer" in the case name, so renaming a case can switch it off.
    if (c.answer.contains("500") && QString(c.name).contains("offer")) {
      EXPECT_TRUE(sent.last().contains(QRegularExpression("\r\nRetry-After:([1-9]|10)\r\n"))) << c.name;
    }
  }
  EXPECT_GT(session->received.size(), before);
  // The answered re-INVITE moves the target to its Contact.
  auto reinvite = session->received[before + 1];
  EXPECT_TRUE(dialog->uasPendingReply);
  // Answering the offer clears the pending flag, so the dialog is open to a new one.
  reinvite->reply(200);
  EXPECT_FALSE(dialog->uasPendingReply);
  EXPECT_EQ(dialog->remoteTarget().toString(), QString("sip:bob@192.0.2.1"));
}

// Covers both sides offering at once. While our re-INVITE is unanswered, theirs gets 491; when
// ours is answered with 491 too, the flag is cleared and the dialog can send again.
TEST_F(DialogTest, OurOfferPendingRefusesTheirs) {
  const auto dialog = answeredCall();
  auto handlers = std::make_shared<sip::EventManager>();
  QStringList outcomes;
  handlers->on<sip::EventOnSuccessResponse>([&](const auto&) { outcomes << "success"; });
  handlers->on<sip::EventOnErrorResponse>([&](const auto& e) { outcomes << "error " + QString::number(*e.response->status_code); });
  handlers->on<sip::EventOnDialogError>([&](const auto&) { outcomes << "dialog error"; });
  const auto reinvite = dialog->sendRequest(sip::SipMethod::INVITE, {{}, handlers, QString("v=0\r\n")});
  EXPECT_TRUE(dialog->uacPendingReply);
  const QString sent = single();
  // The request goes to the remote target, with the route set as separate Route headers in the
  // dialog's order.
  EXPECT_TRUE(sent.startsWith("INVITE sip:bob@192.0.2.1 SIP/2.0\r\nRoute: <sip:p1;lr>\r\nRoute: <sip:p2;lr>\r\nVia: "))
      << sent.toStdString();
  EXPECT_TRUE(sent.contains("\r\nTo: <sip:bob@example.com>;tag=from1\r\nFrom: <sip:alice@example.com>;tag=local1\r\n"));
  socket->fireData(inDialog("INVITE", 7, "", "v=0\r\n"));
  QStringList lines;
  for (const QString& m : take()) lines << statusLine(m);
  EXPECT_TRUE(lines.contains("SIP/2.0 491 Request Pending")) << lines.join(",").toStdString();
  answer(sent, 491);
  EXPECT_FALSE(dialog->uacPendingReply);
  take();  // the ACK of the 491
  const auto bye = dialog->sendRequest(sip::SipMethod::BYE, {{}, handlers, std::nullopt});
  // The BYE takes the number right after the re-INVITE, so the automatic ACK in between did not
  // use one up.
  EXPECT_EQ(bye->cseq, reinvite->cseq + 1);
  // For a request inside a dialog, 481 means that the other side no longer knows it. It is
  // reported as a dialog error and not as an ordinary error response, so the outcomes hold just
  // one "error" entry.
  answer(single(), 481);
  clock.flush();
  EXPECT_EQ(outcomes, (QStringList{"error 491", "dialog error"}));
}

// Takes a dialog on the calling side from a provisional answer to the final one. The 180 creates
// it as early, with the Record-Route entries r1, r2 turned into r2, r1 and the local sequence
// number taken from CSeq 10.
TEST_F(DialogTest, UacDialogRouteSetIsReversed) {
  const QString text = crlf(
      "SIP/2.0 180 Ringing\nVia: SIP/2.0/WSS h.invalid;branch=z9hG4bK1\nRecord-Route: <sip:r1;lr>\n"
      "Record-Route: <sip:r2;lr>\nFrom: <sip:alice@example.com>;tag=me\nTo: <sip:bob@example.com>;tag=you\n"
      "Call-ID: c9\nCSeq: 10 INVITE\nContact: <sip:bob@192.0.2.9>\n\n");
  auto ringing = sip::parser::parseMessage(text, ua.get());
  const auto dialog = sip::Dialog::create(nullptr, *ua, *ringing, "UAC");
  EXPECT_EQ(dialog->state(), sip::Dialog::STATUS_EARLY);
  EXPECT_EQ(dialog->routeSet(), (QStringList{"<sip:r2;lr>", "<sip:r1;lr>"}));
  EXPECT_EQ(dialog->id, (sip::DialogId{"c9", "me", "you"}));
  EXPECT_EQ(dialog->localSeqnum(), 10);
  // The 200 names r3 in place of r2. The route set is computed anew when the dialog is confirmed,
  // giving r3, r1; keeping the early one would send later requests through the wrong proxy.
  auto ok = sip::parser::parseMessage(QString(text).replace("180 Ringing", "200 OK").replace("<sip:r2;lr>", "<sip:r3;lr>"), ua.get());
  dialog->update(*ok, "UAC");
  EXPECT_EQ(dialog->state(), sip::Dialog::STATUS_CONFIRMED);
  EXPECT_EQ(dialog->routeSet(), (QStringList{"<sip:r3;lr>", "<sip:r1;lr>"}));
  // The tags are passed here in the opposite order to the one in the dialog's id, and the lookup
  // must still find it.
  EXPECT_EQ(ua->_findDialog("c9", "you", "me"), dialog);
  auto noContact = sip::parser::parseMessage(QString(text).replace("Contact: <sip:bob@192.0.2.9>\r\n", ""), ua.get());
  // Without a Contact there is no address for later requests, so creation has to throw and not
  // leave a dialog without a target.
  EXPECT_THROW(sip::Dialog::create(nullptr, *ua, *noContact, "UAC"), sip::TypeError);
}

}  // namespace
