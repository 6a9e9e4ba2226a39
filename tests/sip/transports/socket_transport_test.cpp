/*
 * Checks how a SocketTransport opens, loses, retries and closes its link, with a fake socket in
 * place of the network. A test usually calls make() to build the transport, then plays the far
 * side through the fake's fireOpen, fireData and fireClose and moves time by hand on the virtual
 * clock, so delays can be pinned to the millisecond. The transport's callbacks append lines to one
 * shared event list, and the tests compare that list, the fake's counters and the transport's
 * public state. Tests clear the list between phases so that each check sees just the events of its
 * own step.
 */
#include "sip/socket_transport.h"

#include "core/time/virtual_clock.h"
#include "fake_socket.h"
#include "sip/call_manager_hooks.h"
#include "sip/connectivity_source.h"
#include "sip/exceptions.h"

#include "../qstring_printer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using kqtest::FakeSocket;
using sip::SocketTransport;

// Stands in for the call manager. The transport holds a pointer to it, so a test can flip a flag
// in mid-scenario to change what the transport is told at its next query.
struct TestHooks final : sip::CallManagerHooks {
  bool active = false;
  bool registering = false;
  bool hasActiveCalls() const override { return active; }
  bool isRegistering() const override { return registering; }
};

class SocketTransportTest : public ::testing::Test {
 protected:
  // Must run before a test touches t. With no argument the transport gets the fixture's own socket
  // a; the list is rebuilt element by element because a vector of derived pointers does not
  // convert to a vector of interface pointers.
  void make(std::vector<std::shared_ptr<FakeSocket>> sockets = {}) {
    if (sockets.empty()) sockets = {a};
    std::vector<std::shared_ptr<sip::SIPUASocketInterface>> list(sockets.begin(), sockets.end());
    t = std::make_unique<SocketTransport>(list, SocketTransport::RecoveryOptions{2, 30}, &hooks, &net);
    // The lambda reads r at each draw instead of copying it, so a test may change r after make().
    t->setRandomSource([this] { return r; });
    t->onconnecting = [this](sip::SIPUASocketInterface* s, int attempts) {
      events << QStringLiteral("connecting %1 %2").arg(s->url()).arg(attempts);
    };
    t->onconnect = [this](SocketTransport*) { events << "connect"; };
    t->onreconnectToCall = [this](SocketTransport*) { events << "reconnectToCall"; };
    // A cause without a status code is written as -1, so that it cannot be mistaken for the code 0
    // that a local close reports.
    t->ondisconnect = [this](sip::SIPUASocketInterface*, const sip::ErrorCause& c) {
      events << QStringLiteral("disconnect %1 %2 %3").arg(c.status_code.value_or(-1)).arg(c.cause, c.reason_phrase);
    };
    t->ondata = [this](SocketTransport*, const QByteArray& d) { events << "data " + QString::fromUtf8(d); };
  }
  void connectAndOpen() {
    t->connect();
    a->fireOpen();
    events.clear();
  }

  // Declaration order matters here: t is given the addresses of hooks and net and runs on the
  // scoped clock, so it is declared after them and therefore destroyed before them.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  TestHooks hooks;
  sip::ManualConnectivitySource net;
  std::shared_ptr<FakeSocket> a = std::make_shared<FakeSocket>("wss://a.test/ws");
  std::unique_ptr<SocketTransport> t;
  QStringList events;
  double r = 0.0;
};

TEST_F(SocketTransportTest, EmptySocketListIsRefused) {
  try {
    SocketTransport bad({}, {}, &hooks, &net);
    FAIL() << "constructed";
  } catch (const sip::TypeError& e) {
    EXPECT_EQ(e.message, "invalid argument: Must recieve atleast 1 web socket");
  }
}

// A connect asked for during a registration is dropped outright: no socket call, no callback and
// no change of status.
TEST_F(SocketTransportTest, ConnectWhileRegisteringDoesNothing) {
  make();
  hooks.registering = true;
  t->connect();
  EXPECT_EQ(a->connects, 0);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
}

// Ten seconds pass without an open event and the status stays CONNECTING, which proves that
// elapsed time alone is never taken for success. The trailing 0 in the event is the attempt count
// of a first connect.
TEST_F(SocketTransportTest, OnlyTheSocketsOpenEventConnects) {
  make();
  t->connect();
  EXPECT_EQ(events, QStringList{"connecting wss://a.test/ws 0"});
  clock.advance(10s);
  EXPECT_EQ(t->status, SocketTransport::STATUS_CONNECTING);
  EXPECT_EQ(events.size(), 1);
  a->fireOpen();
  EXPECT_EQ(t->status, SocketTransport::STATUS_CONNECTED);
  EXPECT_EQ(events.last(), "connect");
  // Connecting again on a live link only repeats the callback.
  t->connect();
  EXPECT_EQ(events.last(), "connect");
  EXPECT_EQ(a->connects, 1);
}

// Two guards are tested. The first repeat is stopped while the transport knows it is connecting;
// then the status is overwritten by hand, so only the state of the socket itself can stop the next
// one.
TEST_F(SocketTransportTest, SecondConnectWhileOpeningOpensNothingMore) {
  make();
  t->connect();
  t->connect();
  EXPECT_EQ(a->connects, 1);
  // Even when the transport lost track, a socket still opening counts.
  t->status = SocketTransport::STATUS_DISCONNECTED;
  t->connect();
  EXPECT_EQ(a->connects, 1);
}

// Once the deadline has passed, the attempt is closed and a retry is pending. The list is cleared
// before the late open so that a reaction to it would show: taking it would mark the transport
// connected on a socket it had already given up.
TEST_F(SocketTransportTest, AttemptNotOpenedInTimeFailsAndALateOpenIsNotTaken) {
  make();
  t->connect();
  clock.advance(SocketTransport::kConnectDeadline);
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  EXPECT_EQ(a->disconnects, 1) << "the abandoned attempt is closed";
  EXPECT_EQ(events.last(), "disconnect 500 error Connection timed out");
  EXPECT_TRUE(t->reconnectScheduled());
  events.clear();
  a->fireOpen();
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
}

// One way to lose the link. The delays hold for a random draw of 0: idle, floor(0 * 2 + 1) = 1 s
// is raised to the minimum of 2 s, while an active call gets its first retry after 1 s, below that
// minimum.
struct LossCase {
  bool activeCalls;
  std::chrono::milliseconds firstDelay;
  QStringList afterReopen;
};

class SocketTransportLoss : public SocketTransportTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(SocketTransportLoss, IsReportedAndReconnectsWithBackoffOnAFreshConnection) {
  const auto& c = GetParam();
  make();
  connectAndOpen();
  a->fireData("SIP/2.0 200 OK\r\n\r\n");
  hooks.active = c.activeCalls;
  a->fireClose(1006, "gone");
  ASSERT_GE(events.size(), 2);
  // Index 1, because the message received before the loss is events[0].
  EXPECT_EQ(events[1], "disconnect 1006 error gone") << "a loss is reported even after data arrived";
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  EXPECT_EQ(t->reconnectForCall(), c.activeCalls);
  events.clear();

  // Stopping 1 ms short and then adding the last one pins the delay from both sides; a retry that
  // came early or late would fail one of the two counts.
  clock.advance(c.firstDelay - 1ms);
  EXPECT_EQ(a->connects, 1);
  clock.advance(1ms);
  EXPECT_EQ(a->connects, 2);
  EXPECT_EQ(a->disconnects, 1) << "the old connection is closed before the new one";
  EXPECT_EQ(t->status, SocketTransport::STATUS_CONNECTING);
  events.clear();
  a->fireOpen();
  EXPECT_EQ(events, c.afterReopen);
  EXPECT_EQ(t->recoveryAttempts(), 0);
  EXPECT_FALSE(t->reconnectForCall());
}

INSTANTIATE_TEST_SUITE_P(Table, SocketTransportLoss,
                         ::testing::Values(LossCase{false, 2000ms, {"connect"}},
                                           LossCase{true, 1000ms, {"connect", "reconnectToCall"}}));

TEST_F(SocketTransportTest, FailedAttemptsBackOffFurtherUntilOneOpens) {
  make();
  connectAndOpen();
  // A draw just under 1 puts each delay at the top of its range: attempt 1 gives floor(1.998 + 1)
  // = 2, attempt 3 gives floor(7.992 + 1) = 8, and attempt 5 gives floor(31.968 + 1) = 32, cut to
  // 30.
  r = 0.999;
  a->fireClose();
  // Attempt n waits floor(r * 2^n + 1) s, kept within [2, 30].
  for (qint64 expected : {2, 4, 8, 16, 30, 30}) {
    const int before = a->connects;
    clock.advance(std::chrono::seconds(expected) - 1ms);
    ASSERT_EQ(a->connects, before) << expected;
    clock.advance(1ms);
    ASSERT_EQ(a->connects, before + 1) << expected;
    // Closing before any open makes this attempt a failure, so the count keeps growing into the
    // next round.
    a->fireClose();
  }
  clock.advance(30s);
  a->fireOpen();
  EXPECT_EQ(t->status, SocketTransport::STATUS_CONNECTED);
  EXPECT_EQ(t->recoveryAttempts(), 0);
}

TEST(SocketTransportBackoff, StaysWithinTheRecoveryInterval) {
  const SocketTransport::RecoveryOptions o{2, 30};
  // Runs to 64 because 2^64 no longer fits a 64-bit integer; the result must stay inside the
  // interval there too. The last check is the plain formula: floor(0.5 * 8 + 1) = 5.
  for (int n = 1; n <= 64; ++n) {
    for (double r : {0.0, 0.25, 0.5, 0.75, 0.999999}) {
      const auto k = SocketTransport::backoffSeconds(n, r, o);
      ASSERT_GE(k, 2) << n << " " << r;
      ASSERT_LE(k, 30) << n << " " << r;
    }
  }
  EXPECT_EQ(SocketTransport::backoffSeconds(3, 0.5, o), 5);
}

// The caller learns of a failed send from the return value, and the disconnect callback comes just
// once however often the send is repeated. The second half covers a socket that is closed while
// the transport still counts itself connected.
TEST_F(SocketTransportTest, SendOnADownLinkFailsWithoutThrowingAndReportsOnce) {
  make();
  EXPECT_FALSE(t->send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
  EXPECT_FALSE(t->send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
  EXPECT_EQ(events, QStringList{"disconnect 500 error Socket connection dropped"});

  connectAndOpen();
  EXPECT_TRUE(t->send("one"));
  EXPECT_EQ(a->sent, QStringList{"one"});
  a->open = false;  // the socket has closed but not said so yet
  EXPECT_FALSE(t->send("two"));
}

TEST_F(SocketTransportTest, DisconnectReportsOnceAndNeverReconnects) {
  make();
  connectAndOpen();
  t->disconnect();
  EXPECT_EQ(events, QStringList{"disconnect 0 disconnect close by local"});
  EXPECT_EQ(a->disconnects, 1);
  // Four times the longest backoff, so a retry left scheduled by mistake would have fired by now.
  clock.advance(120s);
  EXPECT_EQ(a->connects, 1);
  EXPECT_EQ(events.size(), 1);
}

// After a local close during a call, the reopened link raises reconnectToCall in place of connect.
// This differs from a lost link, where both are raised.
TEST_F(SocketTransportTest, ReconnectingAfterALocalCloseDuringACallRestoresTheCall) {
  make();
  connectAndOpen();
  hooks.active = true;
  t->disconnect();
  events.clear();
  t->connect();
  a->fireOpen();
  EXPECT_EQ(events, (QStringList{"connecting wss://a.test/ws 0", "reconnectToCall"}));
  // Once restored, a later connect is an ordinary one again.
  t->connect();
  EXPECT_EQ(events.last(), "connect");
}

TEST_F(SocketTransportTest, KeepAliveAnswersAreDroppedAndMessagesPassedOn) {
  make();
  connectAndOpen();
  a->fireData("\r\n");
  a->fireData("SIP/2.0 200 OK\r\n\r\n");
  EXPECT_EQ(events, QStringList{"data SIP/2.0 200 OK\r\n\r\n"});
}

TEST_F(SocketTransportTest, ForcedReconnectClosesTheOldSocketAndUsesThePreferredEndpoint) {
  make();
  connectAndOpen();
  // Only prepares a socket for that host; the link stays on a until forceReconnect() closes it and
  // switches over.
  t->setPreferredEndpoint("127.0.0.1");
  ASSERT_NE(t->preferredSocket(), nullptr);
  EXPECT_EQ(t->preferredSocket()->url(), "wss://127.0.0.1:19306/ws");
  t->forceReconnect();
  EXPECT_EQ(a->disconnects, 1);
  EXPECT_EQ(t->socket.get(), t->preferredSocket());
  EXPECT_EQ(events.last(), "connecting wss://127.0.0.1:19306/ws 0");
  EXPECT_TRUE(events.filter("disconnect").isEmpty()) << "the abandoned socket reports nothing";
  // The plain connect after a close keeps to the configured sockets.
  t->disconnect();
  events.clear();
  t->connect();
  EXPECT_EQ(events.value(0), "connecting wss://a.test/ws 0");
}

TEST_F(SocketTransportTest, ForcedReconnectThatCannotStartFallsBackToTheBackoff) {
  make();
  connectAndOpen();
  // Makes the fake's connect throw. The exception must not escape forceReconnect(): it has to end
  // as one reported disconnect and a pending retry.
  a->throwOnConnect = true;
  t->forceReconnect();
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  EXPECT_TRUE(t->reconnectScheduled());
  EXPECT_EQ(events.filter("disconnect").size(), 1);
}

// Going offline alone leaves the link untouched, even for a minute. It is the return of the
// network during a call that closes the seemingly live socket and opens a new connection, without
// reporting a disconnect.
TEST_F(SocketTransportTest, NetworkReturnDuringACallReconnectsTheLiveLink) {
  make();
  connectAndOpen();
  hooks.active = true;
  net.setOnline(false);
  clock.advance(60s);
  EXPECT_EQ(a->connects, 1);
  net.setOnline(true);
  clock.advance(1s);
  EXPECT_EQ(a->connects, 2);
  EXPECT_EQ(a->disconnects, 1);
  a->fireOpen();
  EXPECT_EQ(events, (QStringList{"connecting wss://a.test/ws 1", "connect", "reconnectToCall"}));
}

TEST_F(SocketTransportTest, NetworkReturnWhileDownRetriesWithoutTheLongWait) {
  make();
  connectAndOpen();
  r = 0.999;
  // Each round waits 30 s, the upper bound of the backoff, so the retry has run whatever its delay
  // was. After five failures the next wait would be the full 30 s, which the network's return has
  // to cut to 2 s at most.
  for (int i = 0; i < 5; ++i) {
    a->fireClose();
    clock.advance(30s);
  }
  a->fireClose();
  const int before = a->connects;
  net.setOnline(false);
  net.setOnline(true);
  clock.advance(2s);
  EXPECT_EQ(a->connects, before + 1);
}

// The retry falls due at 2 s but finds a registration running. It must be put off and stay
// scheduled, not be lost, or the link would stay down for good.
TEST_F(SocketTransportTest, RegistrationInFlightPostponesTheScheduledAttempt) {
  make();
  connectAndOpen();
  a->fireClose();
  hooks.registering = true;
  clock.advance(2s);
  EXPECT_EQ(a->connects, 1);
  EXPECT_TRUE(t->reconnectScheduled());
  hooks.registering = false;
  clock.advance(30s);
  EXPECT_EQ(a->connects, 2);
}

TEST_F(SocketTransportTest, SelectionSkipsFailedSocketsUntilAllHaveFailed) {
  auto b = std::make_shared<FakeSocket>("wss://b.test/ws");
  auto c = std::make_shared<FakeSocket>("wss://c.test/ws");
  r = 0.0;
  make({a, b, c});
  // A draw near 1 picks the last candidate: c out of three, then b once c is marked as failed. The
  // disconnect in between drops the pending retry, so connect() makes a new choice at once.
  r = 0.99;
  t->connect();
  EXPECT_EQ(t->socket, c);
  c->fireClose();
  EXPECT_EQ(t->sockets()[2].status, 1);
  t->disconnect();
  t->connect();
  EXPECT_EQ(t->socket, b) << "c failed, so the last draw picks among a and b";
}

}  // namespace
