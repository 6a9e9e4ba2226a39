/*
 * Drives a live bridge server over loopback sockets and checks which upgrades it accepts, what it
 * answers, and how it limits connections and unfinished upgrades. The fixture starts a server on a
 * free port for each test, with one allowed origin. A test talks to it through a WebSocket client,
 * a bare TCP socket or a Node process, depending on how much of the handshake it must control. The
 * Qt clients get their data through the event loop of the test's thread, so results are awaited
 * with waitUntil and not read straight after a send.
 */
#include "platform/browser_extension/browser_extension_manager.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

#include "../wait_until.h"
#include "loggers/log_output.h"

namespace {

using namespace std::chrono_literals;
using browser_extension::BrowserExtensionManager;

const QString kOrigin = QStringLiteral("chrome-extension://kestreliotestextension");

// Starts connecting in its constructor and keeps the text replies in order of arrival, so a test
// must see connected() return true before it calls send(). A reply that is not a JSON object is
// kept as an empty object and still counts in received.size(). The handler captures this, so a
// Client must stay at one address; a group of them is held by pointer.
class Client {
 public:
  explicit Client(quint16 port, const QString& origin = kOrigin) : ws(origin) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& t) {
      received.push_back(QJsonDocument::fromJson(t.toUtf8()).object());
    });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
  }
  bool connected() { return kqtest::waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5s); }
  void send(const QJsonObject& o) { ws.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))); }
  QWebSocket ws;
  std::vector<QJsonObject> received;
};

// The raw answer to an upgrade request with the given Host and Origin.
QByteArray upgrade(quint16 port, const QByteArray& host, const QByteArray& origin) {
  // A bare socket is used so that the test writes the Host and Origin lines itself, wrong ones
  // included. Only the status line is returned, or nothing when the connection fails.
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  QByteArray req = "GET / HTTP/1.1\r\nHost: " + host +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n";
  // An empty origin leaves the header out altogether, which is a different case from a wrong
  // origin.
  if (!origin.isEmpty()) req += "Origin: " + origin + "\r\n";
  s.write(req + "\r\n");
  QByteArray answer;
  kqtest::waitUntil([&] {
    // The answer may come in pieces, so it is gathered up to the blank line that ends the headers.
    // Reading before the state check keeps bytes that arrived just ahead of a hang-up.
    answer += s.readAll();
    return answer.contains("\r\n\r\n") || s.state() != QAbstractSocket::ConnectedState;
  }, 5s);
  return answer.left(answer.indexOf("\r\n"));
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, so the real number can be read only after
    // startServer().
    manager.setPort(0);
    manager.setAllowedOrigins({kOrigin});
    manager.setVersionSource([] { return browser_extension::AppVersionInfo{"1.2.3", "45", "Kestrelio", "io.kestrel"}; });
    manager.startServer();
    port = manager.serverPort();
  }
  BrowserExtensionManager manager;
  quint16 port = 0;
};

TEST_F(ManagerTest, VersionWithAndWithoutRequestId) {
  Client c(port);
  ASSERT_TRUE(c.connected());
  c.send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}, {"requestId", "r1"}});
  c.send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}});
  ASSERT_TRUE(kqtest::waitUntil([&] { return c.received.size() == 2; }, 5s));
  EXPECT_EQ(c.received[0].value("requestId").toString(), "r1");
  EXPECT_EQ(c.received[0].value("actionType").toString(), "APP_VERSION_RESPONSE");
  EXPECT_EQ(c.received[0].value("data").toObject().value("numericVersion").toString(), "1.2.3");
  EXPECT_TRUE(c.received[1].value("requestId").isNull());
  // A version source that throws must lead to an error reply on the same connection. The id goes
  // out as a number and must come back as one: toInt() would give 0 for the string "7".
  manager.setVersionSource([]() -> browser_extension::AppVersionInfo { throw std::runtime_error("no info"); });
  c.send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}, {"requestId", 7}});
  ASSERT_TRUE(kqtest::waitUntil([&] { return c.received.size() == 3; }, 5s));
  EXPECT_EQ(c.received[2].value("type").toString(), "APP_VERSION_ERROR");
  EXPECT_EQ(c.received[2].value("requestId").toInt(), 7);
}

TEST_F(ManagerTest, BadHostOrOriginGets403) {
  const QByteArray goodHost = "127.0.0.1:" + QByteArray::number(port);
  EXPECT_EQ(upgrade(port, goodHost, kOrigin.toUtf8()), "HTTP/1.1 101 Switching Protocols");
  EXPECT_EQ(upgrade(port, "localhost:" + QByteArray::number(port), kOrigin.toUtf8()), "HTTP/1.1 101 Switching Protocols");
  EXPECT_EQ(upgrade(port, goodHost, "https://evil.example"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(upgrade(port, goodHost, ""), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(upgrade(port, "evil.example:" + QByteArray::number(port), kOrigin.toUtf8()), "HTTP/1.1 403 Forbidden");
  // The address is right but the port is not the server's, so the Host check covers the port too.
  EXPECT_EQ(upgrade(port, "127.0.0.1:9", kOrigin.toUtf8()), "HTTP/1.1 403 Forbidden");
}

// A page that keeps retrying fills no log: each refused origin is named once, with the
// setting that allows it, its control characters escaped.
TEST_F(ManagerTest, ARefusedOriginIsLoggedOnceWithTheOrigin) {
  QStringList lines;
  loggers::ScopedConsoleSink sink([&](const QString& l) {
    if (l.contains(QLatin1String("upgrade refused"))) lines << l;
  });
  const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(upgrade(port, host, "https://crm.example"), "HTTP/1.1 403 Forbidden");
  // The second origin carries an escape sequence that clears a terminal. Five refusals from two
  // origins must give two lines, with the escape byte written out as the four characters \x1b.
  EXPECT_EQ(upgrade(port, host, "https://x.example\x1b[2J"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(upgrade(port, host, "https://x.example\x1b[2J"), "HTTP/1.1 403 Forbidden");
  ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines[0].contains(QLatin1String("Origin https://crm.example (not in KQ_EXTENSION_ORIGINS")));
  EXPECT_TRUE(lines[1].contains(QLatin1String("Origin https://x.example\\x1b[2J"))) << lines[1].toStdString();
  EXPECT_FALSE(lines[1].contains(QChar(0x1b)));
}

TEST_F(ManagerTest, RepliesGoToTheNewestConnectionAndAFifthClosesTheOldest) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(clients.back()->connected());
    // Waiting after each client fixes the order in which the server sees them, which decides who
    // is oldest and who is newest. The expected count stops at 4 because the fifth connection
    // pushes out the first.
    kqtest::waitUntil([&] { return manager.connectionCount() == std::min(i + 1, 4); }, 5s);
  }
  EXPECT_TRUE(kqtest::waitUntil([&] { return clients[0]->ws.state() == QAbstractSocket::UnconnectedState; }, 5s));
  EXPECT_EQ(manager.connectionCount(), 4);
  // Client 1 asks but client 4 gets the answer: a reply goes to the newest connection, not to the
  // one that sent the request.
  clients[1]->send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}});
  ASSERT_TRUE(kqtest::waitUntil([&] { return clients[4]->received.size() == 1; }, 5s));
  EXPECT_TRUE(clients[1]->received.empty());
  // The newest closes: replies go to the one before it, and nothing is written to the closed one.
  clients[4]->ws.close();
  // The server must have noticed the close before the next request, or the reply could still be
  // meant for client 4.
  ASSERT_TRUE(kqtest::waitUntil([&] { return manager.connectionCount() == 3; }, 5s));
  clients[1]->send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}});
  EXPECT_TRUE(kqtest::waitUntil([&] { return clients[3]->received.size() == 1; }, 5s));
}

TEST_F(ManagerTest, UnreadableFramesKeepTheConnectionAndOversizeIsRefused) {
  Client c(port);
  ASSERT_TRUE(c.connected());
  QStringList errors;
  QObject::connect(&manager, &BrowserExtensionManager::unreadableMessage, [&](const QString& e) { errors << e; });
  // Three kinds of unreadable frame: text that is not JSON, a binary frame, and valid JSON that is
  // an array instead of an object. Each raises one signal and leaves the connection open.
  c.ws.sendTextMessage(QStringLiteral("not json"));
  c.ws.sendBinaryMessage("\x01\x02");
  c.ws.sendTextMessage(QStringLiteral("[1,2]"));
  ASSERT_TRUE(kqtest::waitUntil([&] { return errors.size() == 3; }, 5s));
  EXPECT_EQ(c.ws.state(), QAbstractSocket::ConnectedState);
  // 70 * 1024 is 71680 characters of one byte each. Unlike the frames above, a message this large
  // ends the connection.
  c.ws.sendTextMessage(QString(70 * 1024, u'x'));
  EXPECT_TRUE(kqtest::waitUntil([&] { return c.ws.state() == QAbstractSocket::UnconnectedState; }, 5s));
}

// A hundred local connections that never send their upgrade: at most eight wait,
// the rest are closed at once; once those are gone the extension connects again.
TEST_F(ManagerTest, AtMostEightUnfinishedUpgradesWait) {
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  auto closedByServer = [&] {
    return std::count_if(idle.begin(), idle.end(),
                         [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
  };
  // Of 100 silent connections 8 may wait, so 100 - 8 = 92 must be closed.
  EXPECT_TRUE(kqtest::waitUntil([&] { return closedByServer() == 92; }, 5s)) << closedByServer();
  EXPECT_EQ(manager.pendingUpgrades(), 8);
  Client refused(port);
  EXPECT_TRUE(kqtest::waitUntil([&] { return refused.ws.state() == QAbstractSocket::UnconnectedState; }, 5s))
      << "no room while eight wait";
  // Destroying the sockets closes the eight that were waiting. The next client must not connect
  // until the server has counted them out, or it would be refused like the one before.
  idle.clear();
  EXPECT_TRUE(kqtest::waitUntil([&] { return manager.pendingUpgrades() == 0; }, 5s));
  Client c(port);
  ASSERT_TRUE(c.connected());
  c.send({{"data", QJsonObject{{"actionType", "REQUEST_APP_VERSION"}}}});
  EXPECT_TRUE(kqtest::waitUntil([&] { return c.received.size() == 1; }, 5s));
}

TEST(ManagerBind, APortInUseRaises) {
  // This listener stays open to the end of the test, so the port is still taken when startServer()
  // tries to bind it.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  BrowserExtensionManager m;
  m.setPort(taken.serverPort());
  EXPECT_THROW(m.startServer(), std::runtime_error);
}

}  // namespace

namespace {

// The extension peer (tests/peers/extension, npm ws) against the real socket.
QStringList runPeer(quint16 port, const QString& origin, const QStringList& messages) {
  QProcess p;
  QStringList args{QStringLiteral(KQ_TEST_PEERS_DIR "/extension/extension.js"), QStringLiteral("--url"),
                   QStringLiteral("ws://127.0.0.1:%1/").arg(port), QStringLiteral("--origin"), origin};
  args += messages;
  p.start(QStringLiteral("node"), args);
  // QProcess::waitForFinished() would hold up this thread's event loop while the peer waits for a
  // server created in the same thread. The output is read once the process has ended, one event
  // per line.
  kqtest::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20s);
  return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(ManagerTest, TheNodeExtensionPeerGetsTheVersionAndAWebPageIsRefused) {
  const QStringList lines = runPeer(port, kOrigin, {R"({"data":{"actionType":"REQUEST_APP_VERSION"},"requestId":"x9"})"});
  ASSERT_GE(lines.size(), 2) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], "open");
  const auto reply = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  EXPECT_EQ(reply.value("requestId").toString(), "x9");
  EXPECT_EQ(reply.value("data").toObject().value("version").toString(), "1.2.3");
  // No messages are passed, as the handshake itself fails and the peer prints only the refusal.
  EXPECT_EQ(runPeer(port, QStringLiteral("https://some.web.page"), {}), QStringList{"rejected 403"});
}

}  // namespace
