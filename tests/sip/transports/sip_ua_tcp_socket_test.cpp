#include "sip/transports/sip_ua_tcp_socket.h"

#include "../qstring_printer.h"
#include "sip/exceptions.h"
#include "test_servers.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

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
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });

  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true);
  QStringList events;
  QStringList data;
  s.onconnect = [&] { events << "open"; };
  s.ondisconnect = [&](sip::SIPUASocketInterface*, bool, int code, const QString& reason) {
    events << QStringLiteral("close %1 %2").arg(code).arg(reason);
  };
  s.ondata = [&](const QString& d) { data << d; };
  s.connect();
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));

  const QString message = QString::fromUtf8("MESSAGE sip:a SIP/2.0\r\nContent-Length: 6\r\n\r\nh\xC3\xA9llo");
  ASSERT_TRUE(s.send(message));
  QByteArray got;
  ASSERT_TRUE(waitUntil([&] {
    got += peer->readAll();
    return got.size() >= message.toUtf8().size();
  }));
  EXPECT_EQ(got, message.toUtf8());

  // Two messages cut at awkward places, with a keep-alive between them.
  const QByteArray stream =
      "SIP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nok\r\n\r\nNOTIFY sip:a SIP/2.0\r\nl: 0\r\n\r\n";
  peer->write(stream.left(20));
  peer->flush();
  kqtest::pump();
  peer->write(stream.mid(20));
  ASSERT_TRUE(waitUntil([&] { return data.size() == 2; }));
  EXPECT_EQ(data, (QStringList{"SIP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "NOTIFY sip:a SIP/2.0\r\nl: 0\r\n\r\n"}));

  peer->disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (QStringList{"open", "close 500 Connection closed by the server"}));
  EXPECT_FALSE(s.send(message));
}

TEST(TcpSocket, AnOversizeMessageClosesTheConnection) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
  sip::SIPUATcpSocket s("127.0.0.1", QString::number(server.serverPort()), true, 4096);
  QStringList events;
  QStringList data;
  s.ondisconnect = [&](sip::SIPUASocketInterface*, bool, int code, const QString& reason) {
    events << QStringLiteral("close %1 %2").arg(code).arg(reason);
  };
  s.ondata = [&](const QString& d) { data << d; };
  s.connect();
  ASSERT_TRUE(waitUntil([&] { return s.isConnected() && peer; }));
  peer->write("NOTIFY sip:a SIP/2.0\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'x'));
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_EQ(events, QStringList{"close 1009 Incoming message larger than 4096 bytes"});
  EXPECT_TRUE(data.isEmpty());
}

}  // namespace
