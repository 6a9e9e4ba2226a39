#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/time/virtual_clock.h"
#include "platform/loopback/loopback_listener.h"

using loopback::ListenerHandle;
using loopback::LoopbackListener;
using loopback::Request;

namespace {

// Sends raw bytes and returns everything the listener answers until it closes.
QByteArray exchange(quint16 port, const QByteArray& bytes, bool keepOpen = false) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(3000)) return "no connection";
  s.write(bytes);
  s.flush();
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    s.waitForReadyRead(10);
    out += s.readAll();
  }
  out += s.readAll();
  (void)keepOpen;
  return out;
}

QByteArray body(const QByteArray& response) { return response.mid(response.indexOf("\r\n\r\n") + 4); }

TEST(LoopbackListener, AnswersWithTheNewestPagesPageAndTellsEveryHandle) {
  QString error;
  QList<Request> first, second;
  auto a = LoopbackListener::acquire([](const Request&) { return QByteArray("<p>first</p>"); }, &error, 0);
  ASSERT_TRUE(a) << error.toStdString();
  auto b = LoopbackListener::acquire(
      [](const Request& r) { return r.query.hasQueryItem(QStringLiteral("code")) ? QByteArray("<p>code</p>") : QByteArray("<p>none</p>"); },
      &error, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->port(), b->port()) << "one listener per process";
  QObject::connect(a.get(), &ListenerHandle::requestReceived, [&](const Request& r) { first << r; });
  QObject::connect(b.get(), &ListenerHandle::requestReceived, [&](const Request& r) { second << r; });

  const QByteArray reply = exchange(a->port(), "GET /?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.constData();
  EXPECT_TRUE(reply.contains("Content-Type: text/html; charset=utf-8"));
  EXPECT_EQ(body(reply), QByteArray("<p>code</p>"));
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(first[0].path, QStringLiteral("/"));
  EXPECT_EQ(first[0].query.queryItemValue(QStringLiteral("state")), QStringLiteral("xyz"));

  b.reset();
  EXPECT_EQ(body(exchange(a->port(), "GET /favicon.ico HTTP/1.1\r\n\r\n")), QByteArray("<p>first</p>"));
}

TEST(LoopbackListener, AnyRequestGetsThePageWithinBoundedReads) {
  QString error;
  auto h = LoopbackListener::acquire([](const Request&) { return QByteArray("fixed"); }, &error, 0);
  ASSERT_TRUE(h) << error.toStdString();
  EXPECT_EQ(body(exchange(h->port(), "\x01\x02 garbage\r\n\r\n")), QByteArray("fixed"));
  EXPECT_EQ(body(exchange(h->port(), QByteArray(40000, 'A'))), QByteArray("fixed")) << "no end of head: cut at 16 KiB";
  EXPECT_EQ(body(exchange(h->port(), "GET /%zz?code=%%%&&& HTTP/1.1\r\n\r\n")), QByteArray("fixed"));

  // A client that sends nothing is answered when the read limit passes.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, h->port());
  ASSERT_TRUE(idle.waitForConnected(3000));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  clock.advance(std::chrono::milliseconds(LoopbackListener::kReadLimitMs));
  QByteArray got;
  QElapsedTimer t;
  t.start();
  while (!got.contains("fixed") && t.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    idle.waitForReadyRead(10);
    got += idle.readAll();
  }
  EXPECT_TRUE(got.contains("fixed"));
}

TEST(LoopbackListener, BindsExclusivelyAndFreesThePortWithTheLastHandle) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  const quint16 taken = other.serverPort();
  QString error;
  EXPECT_FALSE(LoopbackListener::acquire([](const Request&) { return QByteArray(); }, &error, taken));
  EXPECT_FALSE(error.isEmpty());
  other.close();

  auto h = LoopbackListener::acquire([](const Request&) { return QByteArray(); }, &error, taken);
  ASSERT_TRUE(h) << error.toStdString();
  QTcpServer intruder;
  EXPECT_FALSE(intruder.listen(QHostAddress::LocalHost, taken)) << "nobody else can share the port";
  h.reset();
  EXPECT_TRUE(intruder.listen(QHostAddress::LocalHost, taken)) << "released with the last handle";
}


// Percent-encoded line ends and other control characters reach the handles' path
// escaped: a page that logs the path cannot be made to write a forged line.
TEST(LoopbackListener, ThePathHeardHasItsControlCharactersEscaped) {
  QString error;
  auto h = LoopbackListener::acquire([](const Request&) { return QByteArray("p"); }, &error, 0);
  ASSERT_TRUE(h) << error.toStdString();
  QList<Request> heard;
  QObject::connect(h.get(), &ListenerHandle::requestReceived, [&](const Request& r) { heard << r; });
  exchange(h->port(), "GET /cb%0A2024-01-01%2000:00:00.000000,%20forged%0D%E2%80%A8%7F%5Cx0A?code=1 HTTP/1.1\r\n\r\n");
  QElapsedTimer t;
  t.start();
  while (heard.isEmpty() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(heard.size(), 1);
  EXPECT_EQ(heard[0].path, QStringLiteral("/cb\\x0a2024-01-01 00:00:00.000000, forged\\x0d\\u2028\\x7f\\\\x0A"));
  EXPECT_EQ(heard[0].query.queryItemValue(QStringLiteral("code")), QStringLiteral("1"));
}

// A hundred local connections that send nothing: at most eight wait for their
// request, the rest are closed at once, and once the waiting ones are gone the page
// is served again.
TEST(LoopbackListener, AtMostEightUnfinishedRequestsWait) {
  QString error;
  auto h = LoopbackListener::acquire([](const Request&) { return QByteArray("page"); }, &error, 0);
  ASSERT_TRUE(h) << error.toStdString();
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, h->port());
  }
  auto closedByServer = [&] {
    return std::count_if(idle.begin(), idle.end(),
                         [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
  };
  QElapsedTimer t;
  t.start();
  while (closedByServer() < 92 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(closedByServer(), 92);
  EXPECT_EQ(h->pendingConnections(), 8);
  idle.clear();
  t.restart();
  while (h->pendingConnections() > 0 && t.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(body(exchange(h->port(), "GET / HTTP/1.1\r\n\r\n")), QByteArray("page"));
}

// Lets real sockets and the system clock's timers run for a while.
void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// On the system clock, whose timers outlive the sockets they were set for: a client
// that connects and closes before a whole request, and one that stays idle while the
// page releases the listener (as when sign-in succeeds). When their read limits come
// due, nothing is freed twice (under the sanitizers, nothing is reported at all), and
// the port still serves the next page.
TEST(LoopbackListenerSystemClock, ConnectionsGoneBeforeTheirReadLimitLeaveNothingBehind) {
  QString error;
  auto h = LoopbackListener::acquire([](const Request&) { return QByteArray("first"); }, &error, 0);
  ASSERT_TRUE(h) << error.toStdString();
  const quint16 port = h->port();
  int heard = 0;
  QObject::connect(h.get(), &ListenerHandle::requestReceived, [&](const Request&) { ++heard; });

  {
    // Half a request line, then gone (nc -z does less: connect and close).
    QTcpSocket halfSent;
    halfSent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(halfSent.waitForConnected(3000));
    halfSent.write("GET /?co");
    halfSent.flush();
    QTcpSocket closed;
    closed.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(closed.waitForConnected(3000));
    runFor(100);
  }
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(idle.waitForConnected(3000));
  runFor(200);
  h.reset();  // the page leaves while the idle connection waits

  runFor(LoopbackListener::kReadLimitMs + 700);
  EXPECT_EQ(heard, 0) << "the released page hears nothing";

  auto again = LoopbackListener::acquire([](const Request&) { return QByteArray("second"); }, &error, port);
  ASSERT_TRUE(again) << error.toStdString();
  EXPECT_EQ(body(exchange(port, "GET / HTTP/1.1\r\n\r\n")), QByteArray("second"));
}

}  // namespace
