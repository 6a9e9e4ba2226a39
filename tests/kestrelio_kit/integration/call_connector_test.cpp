// The call-state connector poller against a real HTTPS server (QHttpServer with a
// certificate from the test CA) on 127.0.0.1, with the poll's timers on the
// virtual clock: each advance of 3 s makes one real request.

#include "kestrelio_kit/call_connector_service.h"
#include "loggers/log_output.h"
#include "temp_home.h"
#include "test_ca.h"

#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <deque>

using namespace std::chrono_literals;

namespace {

// Real time, whatever clock is in force.
template <typename F>
bool spinUntil(F done, int ms = 10000) {
  // The limit is measured on QElapsedTimer's own clock, which VirtualClock does not move, so a
  // test that has stopped advancing time still ends here after `ms` of real time.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition that came true in the last pass of events counts even when the
  // time ran out in that same pass.
  return done();
}

// Used before checking that something did not happen. Client and server share this thread's event
// loop, so plain sleeping would hold up both and prove nothing; the loop has to turn for a stray
// request to show itself.
void spinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The connector: answers each request with the next scripted answer (the last
// one repeats); a stalled answer is never given.
class Connector {
 public:
  // Filled as an aggregate: `{404, ""}` leaves `stall` false, and `{200, {}, true}` is a stalled
  // answer whose status and body are not used.
  struct Answer {
    int status = 200;
    QByteArray body;
    bool stall = false;
  };
  // One request as the server received it. A header that was not sent leaves its field empty.
  struct Seen {
    QByteArray path;  // as sent, percent-encoding kept
    QByteArray authorization;
    QByteArray contentType;
  };

  // With `tls` false no certificate is made and the server speaks plain HTTP; `ok_` then depends
  // on the port alone.
  explicit Connector(bool tls) {
    if (tls) {
      QString error;
      ok_ = ca_.create(dir_.path(), &error);
      EXPECT_TRUE(ok_) << error.toStdString();
      // QSslKey does not find out the algorithm by itself, so the `QSsl::Ec` below has to match
      // the kind of key the test CA writes.
      QFile certFile(ca_.serverCertificatePath()), keyFile(ca_.serverKeyPath());
      certFile.open(QIODevice::ReadOnly);
      keyFile.open(QIODevice::ReadOnly);
      server_.sslSetup(QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    }
    // No route is registered, so requests of whatever path and method end up here, including the
    // oddly encoded paths of the call ID test.
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
      Seen s;
      s.path = request.url().path(QUrl::FullyEncoded).toUtf8();
      // HTTP header names are case-insensitive, so the spelling a client happens to use must not
      // matter.
      for (const auto& [name, value] : request.headers()) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) s.authorization = value;
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) s.contentType = value;
      }
      seen.push_back(s);
      // Copied before the pop below, which would otherwise leave it dangling. With two answers
      // queued, the first request takes one and removes it; the second and later requests find a
      // single answer, which stays. An empty queue gives 404 with no body.
      const Answer a = answers.size() > 1 ? answers.front() : (answers.empty() ? Answer{404, {}} : answers.front());
      if (answers.size() > 1) answers.pop_front();
      if (a.stall) {
        // The responder is kept alive with the request unanswered, so the client is left waiting
        // until its own time limit.
        stalled_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        return;
      }
      responder.write(a.body, "application/json", static_cast<QHttpServerResponder::StatusCode>(a.status));
    });
    // Port 0 lets the system pick a free port, so the tests need no fixed one. The result is the
    // chosen port, or 0 when listening failed.
    port_ = server_.listen(QHostAddress::LocalHost, 0);
    ok_ = ok_ && port_ != 0;
    scheme_ = tls ? QStringLiteral("https") : QStringLiteral("http");
  }

  bool ok() const { return ok_; }
  QUrl url() const { return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_)); }
  QSslConfiguration trust() const { return ca_.clientConfiguration(); }

  std::deque<Answer> answers;
  QList<Seen> seen;

 private:
  QTemporaryDir dir_;
  kqtest::TestCertificateAuthority ca_;
  QHttpServer server_;
  quint16 port_ = 0;
  bool ok_ = true;
  QString scheme_;
  // Declared after `server_` and therefore destroyed before it: the kept responders go while the
  // server still exists.
  std::vector<std::unique_ptr<QHttpServerResponder>> stalled_;
};

// Collects what one stream publishes. `stream` is a QPointer, so it turns null by itself when the
// stream is deleted, which lets a test check the deletion.
struct Listener {
  QList<CallConnectorStatus> statuses;
  bool closed = false;
  QPointer<CallConnectorStream> stream;
  // Call it straight after startPolling: a signal emitted before these connections exist is lost.
  // Nothing is missed in between, as the first check comes 3 s later on the virtual clock.
  void attach(CallConnectorStream* s, QObject* context) {
    stream = s;
    QObject::connect(s, &CallConnectorStream::status, context, [this](CallConnectorStatus st) { statuses.push_back(st); });
    QObject::connect(s, &CallConnectorStream::closed, context, [this] { closed = true; });
  }
};

class ConnectorTest : public ::testing::Test {
 protected:
  ConnectorTest() : useClock_(clock_), console_([this](const QString& line) { console.push_back(line); }) {}

  // A service pointed at `peer` and trusting its test CA. An empty `token` stands for having none,
  // since the provider then returns an empty string.
  std::unique_ptr<CallConnectorService> service(const Connector& peer, QString token = QStringLiteral("tok-123"),
                                                bool insecure = false) {
    CallConnectorSettings settings;
    settings.endpoint = peer.url();
    settings.allowInsecureTransports = insecure;
    auto s = std::make_unique<CallConnectorService>(settings);
    s->setSslConfiguration(peer.trust());
    s->setAccessTokenProvider([token] { return token; });
    return s;
  }

  // One tick: 3 s on the virtual clock, then real time for the request's answer.
  void tickAndWait(Listener& l, int expectedStatuses) {
    // Advancing fires the timers that are due, but the exchange with the server still needs the
    // real event loop, hence the wait after it.
    clock_.advance(3s);
    ASSERT_TRUE(spinUntil([&] { return l.statuses.size() >= expectedStatuses; }))
        << "statuses " << l.statuses.size() << " of " << expectedStatuses;
  }

  kqtest::TempHome home_;  // the APP log file goes here, not to the user's Documents
  // The order of these members matters: `clock_` must exist before `useClock_` puts it in force
  // and must outlive it, and `console` likewise for `console_`, whose callback appends to it.
  core::time::VirtualClock clock_;
  core::time::ScopedClock useClock_;
  QStringList console;
  loggers::ScopedConsoleSink console_;
  QObject context_;
};

using S = CallConnectorStatus;

TEST_F(ConnectorTest, AnsweredElsewhereIsPublishedOnceAndEndsThePoll) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  peer.answers = {{200, R"({"connected": false})"}, {200, R"({"connected": true})"}};
  auto svc = service(peer);
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("call-1")), &context_);

  // 2999 ms and then 1 ms test the 3 s interval from both sides: no request just before it, one
  // exactly on it.
  clock_.advance(2999ms);
  spinFor(200);
  EXPECT_TRUE(peer.seen.isEmpty()) << "the first check comes one interval after the start";
  clock_.advance(1ms);
  ASSERT_TRUE(spinUntil([&] { return l.statuses.size() == 1; }));
  tickAndWait(l, 2);
  EXPECT_EQ(l.statuses, (QList<S>{S::pending, S::answered}));
  EXPECT_TRUE(l.closed);
  EXPECT_FALSE(svc->isPolling(QStringLiteral("call-1")));
  ASSERT_EQ(peer.seen.size(), 2);
  EXPECT_EQ(peer.seen[0].path, "/calls/state/call-1");
  EXPECT_EQ(peer.seen[0].authorization, "Bearer tok-123");
  EXPECT_EQ(peer.seen[0].contentType, "application/json");
  // Long enough for three more checks, had the timer been left running.
  clock_.advance(9s);
  spinFor(200);
  EXPECT_EQ(peer.seen.size(), 2) << "no check after the poll ended";
  EXPECT_TRUE(console.filter(QStringLiteral("tok-123")).isEmpty()) << "the token never reaches a log line";
  EXPECT_FALSE(console.filter(QStringLiteral("CallConnectorService: Call ID call-1 status: answered")).isEmpty());
}

TEST_F(ConnectorTest, EachAnswerGivesItsStatusAndThePollGoesOn) {
  struct Case {
    Connector::Answer answer;
    S expected;
    const char* logged;  // a console line that must be there, or nullptr
  };
  // All cases run through one poll, one per tick, so nine of them end at 27 s. The poll times out
  // at 33 s, the eleventh tick, so at most ten cases fit. Only a JSON `true` means answered: the
  // string "yes" stays pending. The final pending case shows that the poll recovers after errors.
  const std::vector<Case> cases = {
      {{200, R"({"connected": false})"}, S::pending, nullptr},
      {{200, R"({})"}, S::pending, nullptr},
      {{200, R"({"connected": "yes"})"}, S::pending, nullptr},
      {{404, ""}, S::pending, nullptr},
      {{500, "boom"}, S::error, "CallConnectorService: HTTP error 500: boom"},
      {{503, ""}, S::error, "CallConnectorService: HTTP error 503: "},
      {{200, "not json"}, S::error, "CallConnectorService: Network error: the answer is not a JSON object"},
      {{200, "[true]"}, S::error, "CallConnectorService: Network error: the answer is not a JSON object"},
      {{200, R"({"connected": false})"}, S::pending, nullptr},
  };
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  for (const auto& c : cases) peer.answers.push_back(c.answer);
  auto svc = service(peer);
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("c")), &context_);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Cleared for each case, because two cases expect the same line and the earlier one would
    // satisfy the later.
    console.clear();
    tickAndWait(l, int(i) + 1);
    EXPECT_EQ(l.statuses[int(i)], cases[i].expected) << "case " << i;
    if (cases[i].logged) {
      EXPECT_FALSE(console.filter(QString::fromUtf8(cases[i].logged)).isEmpty()) << console.join('\n').toStdString();
    }
  }
  EXPECT_FALSE(l.closed);
  EXPECT_TRUE(svc->isPolling(QStringLiteral("c")));
}

TEST_F(ConnectorTest, WithoutATokenEveryTickIsAnErrorUntilTheTimeout) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  auto svc = service(peer, QString());
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("c")), &context_);
  for (int i = 0; i < 10; ++i) tickAndWait(l, i + 1);  // 3 s … 30 s
  EXPECT_FALSE(l.closed);
  clock_.advance(3s);  // 33 s: past the limit
  ASSERT_TRUE(spinUntil([&] { return l.closed; }));
  // Ten errors from the ticks at 3 s to 30 s; at 33 s the timeout takes the place of an eleventh
  // error.
  QList<S> expected(10, S::error);
  expected.push_back(S::timeout);
  EXPECT_EQ(l.statuses, expected);
  EXPECT_TRUE(peer.seen.isEmpty()) << "nothing is sent without a token";
  EXPECT_FALSE(console.filter(QStringLiteral("CallConnectorService: No access token available")).isEmpty());
}

TEST_F(ConnectorTest, AConnectorThatNeverAnswersChecksEveryThreeSecondsThenTimesOut) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  // A single answer repeats, so every check stalls.
  peer.answers = {{200, {}, true}};
  auto svc = service(peer);
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("c")), &context_);
  // The client keeps at most six connections to one host, so the server sees the
  // first six stalled checks and the rest wait in the client; each is a check made.
  auto made = [this] { return console.filter(QStringLiteral("CallConnectorService: Making request to: ")).size(); };
  for (int i = 1; i <= 10; ++i) {
    clock_.advance(3s);
    // Checked without turning the loop: the line is logged while the clock advances, even for
    // checks that wait in the client for a free connection.
    ASSERT_EQ(made(), i) << "check " << i;
    ASSERT_TRUE(spinUntil([&] { return peer.seen.size() == std::min(i, 6); })) << "check " << i;
  }
  EXPECT_TRUE(l.statuses.isEmpty());
  clock_.advance(3s);  // 33 s: the first request's 30 s run out, and the poll's
  ASSERT_TRUE(spinUntil([&] { return l.closed; }, 3000)) << l.statuses.size() << " " << console.join('\n').toStdString();
  spinFor(200);
  ASSERT_FALSE(l.statuses.isEmpty());
  EXPECT_EQ(l.statuses.last(), S::timeout);
  EXPECT_EQ(l.statuses.count(S::timeout), 1);
  // The first request left at 3 s, so its 30 s limit falls due at 33 s together with the poll's.
  // An error before the timeout is therefore allowed but not required.
  for (S s : l.statuses) EXPECT_TRUE(s == S::error || s == S::timeout);
  EXPECT_EQ(made(), 10);
  // The checks still waiting end with the poll gone: nothing more is published.
  const auto before = l.statuses;
  // Moves to 63 s, past the limits of the later checks: those made at 6 s to 30 s would run out
  // between 36 s and 60 s.
  clock_.advance(30s);
  spinFor(300);
  EXPECT_EQ(l.statuses, before);
}

TEST_F(ConnectorTest, AStalledRequestIsAnErrorAfterThirtySeconds) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  // Only the first check stalls; the second answer is the last one and serves all the others.
  peer.answers = {{200, {}, true}, {200, R"({"connected": false})"}};
  auto svc = service(peer);
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("c")), &context_);
  clock_.advance(3s);
  ASSERT_TRUE(spinUntil([&] { return peer.seen.size() == 1; }));
  tickAndWait(l, 1);  // 6 s: the second check is answered
  EXPECT_EQ(l.statuses, QList<S>{S::pending});
  clock_.advance(24s);  // 30 s: the first check's own limit (27 s after it left)
  spinFor(200);
  // Compared as a difference, so only the step from 30 s to 33 s counts. The stalled check's error
  // has to be published by the time the poll closes.
  const int errorsBefore = l.statuses.count(S::error);
  clock_.advance(3s);  // 33 s
  ASSERT_TRUE(spinUntil([&] { return l.closed; }));
  EXPECT_EQ(l.statuses.count(S::error), errorsBefore + 1) << "the stalled check times out at 33 s";
  EXPECT_FALSE(console.filter(QStringLiteral("CallConnectorService: Network error: no answer within 30 s")).isEmpty());
}

TEST_F(ConnectorTest, ARefusedConnectionIsAnError) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  // Read before closing, as a QTcpServer that no longer listens reports port 0. Afterwards nothing
  // listens there, so the connection is refused.
  const quint16 closedPort = probe.serverPort();
  probe.close();
  CallConnectorSettings settings;
  settings.endpoint = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
  CallConnectorService svc(settings);
  svc.setAccessTokenProvider([] { return QStringLiteral("t"); });
  Listener l;
  l.attach(svc.startPolling(QStringLiteral("c")), &context_);
  tickAndWait(l, 1);
  EXPECT_EQ(l.statuses, QList<S>{S::error});
  // Only the prefix is compared; the reason after it is left open.
  EXPECT_FALSE(console.filter(QStringLiteral("CallConnectorService: Network error: ")).isEmpty());
}

TEST_F(ConnectorTest, ASecondStartStopsTheFirstPollBeforeTheNewOneRuns) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  peer.answers = {{404, ""}};
  auto svc = service(peer);
  Listener first, second;
  first.attach(svc->startPolling(QStringLiteral("c")), &context_);
  clock_.advance(2s);
  bool firstClosedBeforeSecondStarted = false;
  // The second startPolling runs before `second.attach` is entered, so `second.stream` is still
  // null if the first stream closes inside that call. A later close would find it set and leave
  // the flag false.
  QObject::connect(first.stream, &CallConnectorStream::closed, &context_,
                   [&] { firstClosedBeforeSecondStarted = second.stream.isNull(); });
  second.attach(svc->startPolling(QStringLiteral("c")), &context_);
  EXPECT_TRUE(first.closed);
  EXPECT_TRUE(firstClosedBeforeSecondStarted);
  // The first poll started at 0 s and would tick at 3 s; the second started at 2 s and ticks at 5
  // s. This step reaches 3 s, the next one 5 s.
  clock_.advance(1s);  // the first poll's tick would have come now
  spinFor(300);
  EXPECT_TRUE(peer.seen.isEmpty());
  clock_.advance(2s);  // 3 s after the second start
  ASSERT_TRUE(spinUntil([&] { return second.statuses.size() == 1; }));
  EXPECT_TRUE(first.statuses.isEmpty());
  EXPECT_EQ(peer.seen.size(), 1);
  // Deferred deletions are not reliably carried out by processEvents, so they are delivered
  // explicitly before looking at the QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.stream.isNull()) << "a closed stream is deleted";
}

TEST_F(ConnectorTest, ACallIdIsSentAsOneEncodedPathSegment) {
  Connector peer(true);
  ASSERT_TRUE(peer.ok());
  peer.answers = {{404, ""}};
  auto svc = service(peer);
  // Left unencoded, "/" would split the ID into two segments, "?" would start a query, "#" would
  // cut off the rest as a fragment, and "../../admin" could climb out of `/calls/state/`. "é"
  // becomes its two UTF-8 bytes, C3 A9.
  const std::vector<std::pair<QString, QByteArray>> ids = {
      {QStringLiteral("a/b"), "a%2Fb"},
      {QStringLiteral("q?x=1"), "q%3Fx%3D1"},
      {QStringLiteral("frag#1"), "frag%231"},
      {QStringLiteral("100%"), "100%25"},
      {QStringLiteral("../../admin"), "..%2F..%2Fadmin"},
      {QStringLiteral("é 1"), "%C3%A9%201"},
  };
  for (const auto& [id, encoded] : ids) {
    Listener l;
    l.attach(svc->startPolling(id), &context_);
    tickAndWait(l, 1);
    // Without this the poll would tick again during the next ID's turn, and `seen.last()` could
    // belong to either.
    svc->stopPolling(id);
    ASSERT_FALSE(peer.seen.isEmpty());
    EXPECT_EQ(peer.seen.last().path, "/calls/state/" + encoded) << id.toStdString();
    EXPECT_EQ(peer.seen.last().authorization, "Bearer tok-123");
  }
}

TEST_F(ConnectorTest, TheTokenGoesOverPlainHttpOnlyWithTheInsecureSetting) {
  Connector peer(false);
  ASSERT_TRUE(peer.ok());
  peer.answers = {{404, ""}};
  {
    auto svc = service(peer);
    Listener l;
    l.attach(svc->startPolling(QStringLiteral("c")), &context_);
    tickAndWait(l, 1);
    EXPECT_EQ(l.statuses, QList<S>{S::error});
    // The error comes from the client itself: no request reached the server, so the token was not
    // sent.
    EXPECT_TRUE(peer.seen.isEmpty());
  }
  auto svc = service(peer, QStringLiteral("tok-123"), true);
  Listener l;
  l.attach(svc->startPolling(QStringLiteral("c")), &context_);
  tickAndWait(l, 1);
  EXPECT_EQ(l.statuses, QList<S>{S::pending});
  // Exactly one request in total also shows that the first service sent nothing late.
  ASSERT_EQ(peer.seen.size(), 1);
  EXPECT_EQ(peer.seen[0].authorization, "Bearer tok-123");
}

TEST(ConnectorSettings, ComeFromTheEnvironment) {
  qputenv("KQ_CALL_CONNECTOR_URL", "https://connector.example.test");
  qputenv("KQ_ALLOW_INSECURE_TRANSPORTS", "1");
  auto s = CallConnectorSettings::fromEnvironment();
  EXPECT_EQ(s.endpoint, QUrl(QStringLiteral("https://connector.example.test")));
  EXPECT_TRUE(s.allowInsecureTransports);
  qunsetenv("KQ_CALL_CONNECTOR_URL");
  qunsetenv("KQ_ALLOW_INSECURE_TRANSPORTS");
  // Read again after unsetting, which shows that the values are taken at each call and that both
  // settings have defaults: an empty endpoint and no insecure transports.
  s = CallConnectorSettings::fromEnvironment();
  EXPECT_TRUE(s.endpoint.isEmpty());
  EXPECT_FALSE(s.allowInsecureTransports);
  // With no endpoint a check fails without sending anything.
  CallConnectorService svc(s);
  EXPECT_EQ(svc.statusUrl(QStringLiteral("x")), std::nullopt);
  CallConnectorSettings withPath;
  // The trailing slash must not turn into a double one before `calls`.
  withPath.endpoint = QUrl(QStringLiteral("https://h.test:8443/"));
  // FullyEncoded is needed for the comparison, since the default formatting would show `%20` as a
  // space.
  EXPECT_EQ(CallConnectorService(withPath).statusUrl(QStringLiteral("a b"))->toString(QUrl::FullyEncoded),
            QStringLiteral("https://h.test:8443/calls/state/a%20b"));
}

}  // namespace
