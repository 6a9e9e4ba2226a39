/*
 * Runs the TCP socket against a real local server and checks what it puts on the wire and what it
 * reports. Each connecting test sets the callbacks, connects, waits until both ends have the
 * connection and then lets the server side write or hang up. Incoming bytes are cut into messages
 * by their Content-Length and reach ondata one message at a time, while the end of the link comes
 * through ondisconnect with a code and a reason. The time-out test replaces the clock, so its
 * seconds pass without waiting.
 */
#include "sip/transports/sip_ua_tcp_socket.h"

#include "../qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "sip/exceptions.h"
#include "test_servers.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

// The constructor itself checks the permission, so the refusal comes before any connection
// attempt. The address is given as host and port without a scheme.
TEST(TcpSocket, PlainTcpNeedsInsecureTransportsAllowed) {
  EXPECT_THROW(sip::SIPUATcpSocket("127.0.0.1", "5060", false), sip::TypeError);
  sip::SIPUATcpSocket s("0.0.0.0", "5060", true);
  EXPECT_EQ(s.url(), "0.0.0.0:5060");
  EXPECT_EQ(s.via_transport(), "TCP");
}

TEST(TcpSocket, SendsUtf8FramesTheStreamAndReportsItsEnd) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  // The server owns the socket it hands out. It is declared before the client socket, so it also
  // outlives it.
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });

  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true);
  QStringList events;
  QStringList data;
  s.onconnect = [&] { events << "open"; };
  s.ondisconnect = [&](sip::SIPUASocketInterface*, bool, int code, const QString& reason) {
    events << QStringLiteral("close %1 %2").arg(code).arg(reason);
  };
  s.ondata = [&](const QByteArray& d) { data << QString::fromUtf8(d); };
  s.connect();
  // The client can see the connection before the server has handled newConnection, so both are
  // awaited; `peer` would otherwise still be null below.
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));

  const QString message = QString::fromUtf8("MESSAGE sip:a SIP/2.0\r\nContent-Length: 6\r\n\r\nh\xC3\xA9llo");
  ASSERT_TRUE(s.send(message));
  QByteArray got;
  ASSERT_TRUE(waitUntil([&] {
    got += peer->readAll();
    // The data may arrive in several pieces. The size is taken in bytes: "héllo" has 5 characters
    // but 6 octets, so the length of the QString would be one too small.
    return got.size() >= message.toUtf8().size();
  }));
  EXPECT_EQ(got, message.toUtf8());

  // Two messages cut at awkward places, with a keep-alive between them.
  const QByteArray stream =
      "SIP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nok\r\n\r\nNOTIFY sip:a SIP/2.0\r\nl: 0\r\n\r\n";
  // The first line takes 16 bytes, so 20 cuts the next header name after "Cont". The flush and the
  // pump give this piece the chance to arrive on its own.
  peer->write(stream.left(20));
  peer->flush();
  kqtest::pump();
  peer->write(stream.mid(20));
  // Exactly two: the blank line sent between the messages must not be reported as a third.
  ASSERT_TRUE(waitUntil([&] { return data.size() == 2; }));
  EXPECT_EQ(data, (QStringList{"SIP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "NOTIFY sip:a SIP/2.0\r\nl: 0\r\n\r\n"}));

  peer->disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (QStringList{"open", "close 500 Connection closed by the server"}));
  EXPECT_FALSE(s.send(message));
}

// Bodies are octets: a binary one reaches the stack unchanged, cut by its
// Content-Length.
TEST(TcpSocket, BinaryBodiesArriveAsTheirOctets) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true);
  // Kept as raw bytes, because decoding as UTF-8 would replace the octets that are not valid text.
  QList<QByteArray> bytes;
  s.ondata = [&](const QByteArray& d) { bytes << d; };
  s.connect();
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));
  // The explicit length is needed for the zero octet; a QByteArray made from the bare literal
  // would end after the first byte.
  const QByteArray first = QByteArray("MESSAGE sip:a SIP/2.0\r\nl: 3\r\n\r\n") + QByteArray("\xff\x00\xfe", 3);
  const QByteArray second = "OPTIONS sip:a SIP/2.0\r\nl: 0\r\n\r\n";
  // Sent in a single write, so only the Content-Length of 3 tells where the first message ends.
  peer->write(first + second);
  peer->flush();
  ASSERT_TRUE(waitUntil([&] { return bytes.size() == 2; }));
  EXPECT_EQ(bytes[0], first);
  EXPECT_EQ(bytes[1], second);
}

// A peer that announces a body and stops short is cut off after the time-out,
// counted from when the message began, however it trickles.
TEST(TcpSocket, AnIncompleteMessageIsCutOffAfterTheTimeOut) {
  using namespace std::chrono_literals;
  // The virtual clock is put in place before the socket exists, so that the time-out runs on it,
  // and being declared first it is removed last.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true);
  s.setIncompleteMessageTimeout(std::chrono::milliseconds(5000));
  QStringList events;
  QStringList data;
  s.onconnect = [&] { events << "open"; };
  s.ondisconnect = [&](sip::SIPUASocketInterface*, bool, int code, const QString& reason) {
    events << QStringLiteral("close %1 %2").arg(code).arg(reason);
  };
  s.ondata = [&](const QByteArray& d) { data << QString::fromUtf8(d); };
  s.connect();
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));

  // A whole message, then one whose body never completes.
  peer->write("SIP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nokNOTIFY sip:a SIP/2.0\r\nl: 10\r\n\r\nabc");
  peer->flush();
  // Having the first message shows that the socket has read this data, so the second message has
  // begun before the clock moves.
  ASSERT_TRUE(waitUntil([&] { return data.size() == 1; }));
  // One more byte arrives at 4 s and the cut comes at 5 s. If each byte restarted the time-out,
  // the link would last until 9 s.
  clock.advance(std::chrono::milliseconds(4000));
  peer->write("d");
  peer->flush();
  kqtest::pump();
  EXPECT_EQ(events, QStringList{"open"});
  clock.advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], "close 500 Incomplete message timed out");
  // The unfinished NOTIFY, with 4 of its 10 body bytes, is dropped and not handed on.
  EXPECT_EQ(data.size(), 1);
}

TEST(TcpSocket, AnOversizeMessageClosesTheConnection) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
  // The last argument is the largest message accepted, in bytes.
  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true, 4096);
  QStringList events;
  QStringList data;
  s.ondisconnect = [&](sip::SIPUASocketInterface*, bool, int code, const QString& reason) {
    events << QStringLiteral("close %1 %2").arg(code).arg(reason);
  };
  s.ondata = [&](const QByteArray& d) { data << QString::fromUtf8(d); };
  s.connect();
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));
  peer->write("NOTIFY sip:a SIP/2.0\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'x'));
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  // 1009 is the code WebSocket defines for a message that is too big; the TCP socket reports the
  // same one.
  EXPECT_EQ(events, QStringList{"close 1009 Incoming message larger than 4096 bytes"});
  EXPECT_TRUE(data.isEmpty());
}

}  // namespace
