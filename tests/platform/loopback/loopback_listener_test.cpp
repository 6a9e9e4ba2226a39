#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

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

}  // namespace
