/*
 * Drives the browser extension bloc through a real WebSocket on the loopback address while time
 * stands on a virtual clock. A client with an allowed origin connects to the manager, sends JSON
 * messages and keeps the replies; the tests then compare the bloc's state, the replies and the
 * links handed to a recording opener. Socket traffic needs real event loop rounds, so a test spins
 * before it moves the clock past a limit. The port is settled before the init event.
 */
#include "bloc/browser_extension_bloc.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTcpServer>
#include <QWebSocket>

#include "core/time/virtual_clock.h"
#include "platform/url_launcher/url_launcher.h"
#include "platform/url_launcher/url_opener.h"

namespace {

using namespace std::chrono_literals;
using namespace bloc;
using K = BrowserExtensionStateKind;

class RecordingOpener : public launcher::UrlOpener {
 public:
  QCoro::Task<bool> canOpen(const QUrl&) override { co_return true; }
  QCoro::Task<bool> open(const QUrl& url) override {
    opened << url.toString();
    co_return true;
  }
  QStringList opened;
};

const QString kOrigin = QStringLiteral("chrome-extension://kestreliotestextension");

class BrowserExtensionBlocTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port; connectClient() reads the real one back from
  // serverPort().
  BrowserExtensionBlocTest() {
    manager.setPort(0);
    manager.setAllowedOrigins({kOrigin});
    bloc.listen(&bloc, [this](const BrowserExtensionState& s) { states.push_back(s); });
  }
  // Runs the event loop on the virtual clock until `done` (sockets need real I/O).
  template <typename F>
  bool spin(F done) {
    // Gives up after 500 rounds, so a condition that never comes true ends as a failed check and
    // not as a hang. With a condition that is constantly false it runs all 500 rounds, which gives
    // an unwanted message time to arrive.
    for (int i = 0; i < 500 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      clock.flush();
    }
    return done();
  }
  void connectClient() {
    QObject::connect(&client, &QWebSocket::textMessageReceived, [this](const QString& t) {
      received.push_back(QJsonDocument::fromJson(t.toUtf8()).object());
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(manager.serverPort())));
    // Waits for both ends: the client can report itself connected before the manager has counted
    // the connection.
    ASSERT_TRUE(spin([&] { return client.state() == QAbstractSocket::ConnectedState && manager.connectionCount() == 1; }));
  }
  void send(const QJsonObject& o) { client.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))); }

  // The clock and its scope stand before the manager and the bloc, so those are built under
  // virtual time and destroyed before it goes.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  browser_extension::BrowserExtensionManager manager;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  BrowserExtensionBloc bloc{&manager, std::make_shared<launcher::UrlLauncher>(opener)};
  std::vector<BrowserExtensionState> states;
  QWebSocket client{kOrigin};
  std::vector<QJsonObject> received;
};

TEST_F(BrowserExtensionBlocTest, DialDedupeAtFiveThousandAndFiveThousandOneMs) {
  bloc.add(BrowserExtensionInitEvent{});
  ASSERT_EQ(bloc.state().kind, K::Connected);
  connectClient();
  auto dial = [&](const char* number) {
    send({{"data", QJsonObject{{"actionType", "MAKE_DIAL_CALL"}, {"contactId", "c1"}, {"phoneNumber", number}}}});
  };
  dial("100");
  ASSERT_TRUE(spin([&] { return bloc.state().kind == K::Dial; }));
  clock.advance(5000ms);
  dial("200");  // dropped: 5000 ms is within the window
  spin([] { return false; });
  EXPECT_EQ(bloc.state().dial.phoneNumber, "100");
  clock.advance(1ms);
  dial("300");  // 5001 ms after the accepted one: the dropped one did not extend the window
  ASSERT_TRUE(spin([&] { return bloc.state().dial.phoneNumber == "300"; }));
}

TEST_F(BrowserExtensionBlocTest, UnreadableMessagesAreAnsweredWithAParseErrorAndTheConnectionStays) {
  bloc.add(BrowserExtensionInitEvent{});
  connectClient();
  send({{"ping", "pong"}});
  send({{"data", QJsonObject{{"actionType", "MAKE_DIAL_CALL"}, {"phoneNumber", 5}}}});
  client.sendTextMessage(QStringLiteral("{not json"));
  ASSERT_TRUE(spin([&] { return received.size() == 3; }));
  for (const auto& r : received) EXPECT_TRUE(r.contains("error")) << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
}

// "expiresIn" is a whole number given as a number or a text; anything else (a
// fraction, a number no 64-bit integer holds, other text, nothing) reads as 0.
TEST_F(BrowserExtensionBlocTest, LoginExpiresInIsAWholeNumberOrZero) {
  struct Case {
    const char* name;
    QJsonValue value;
    qint64 expected;
  };
  // A 64-bit integer can hold -2^63 itself. The literal in the sixth row is -2^63 - 2048, the next
  // double below it, so it tests the lower limit as closely as a double can.
  const Case cases[] = {{"number", 3600, 3600},
                        {"text", QStringLiteral("3600"), 3600},
                        {"negative text", QStringLiteral("-5"), -5},
                        {"fraction", 3600.5, 0},
                        {"beyond 64 bits", 1e30, 0},
                        {"-2^63 - 1", -9223372036854777856.0, 0},
                        {"letters", QStringLiteral("x"), 0},
                        {"absent", QJsonValue(QJsonValue::Undefined), 0}};
  for (const Case& c : cases) {
    // The case name travels as the refresh token, so the wait below can tell this case's login
    // from the one before.
    QJsonObject data{{"actionType", "EXTENSION_LOGIN"}, {"token", "t"}, {"refreshToken", c.name}};
    if (!c.value.isUndefined()) data.insert("expiresIn", c.value);
    manager.handleText(QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(spin([&] { return bloc.state().kind == K::Login && bloc.state().login.refreshToken == c.name; })) << c.name;
    EXPECT_EQ(bloc.state().login.expiresIn, c.expected) << c.name;
    clock.advance(5001ms);  // out of the repeat window
  }
}

TEST_F(BrowserExtensionBlocTest, OpenInCrmAnsweredOrFallingBackAtThreeSeconds) {
  bloc.add(BrowserExtensionInitEvent{});
  connectClient();
  const QString url = QStringLiteral("https://crm.example/contact/1");
  bloc.add(BrowserExtensionContentStateEvent::openBullhornContactInCrm(url, "A", "B", "Candidate", "#ff0000"));
  ASSERT_TRUE(spin([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].value("actionType").toString(), "OPEN_BULLHORN_CONTACT_IN_CRM");
  EXPECT_FALSE(received[0].value("data").toObject().value("openNote").toBool());
  send({{"data", QJsonObject{{"actionType", "BULLHORN_IS_ACTIVE"}}}});
  // Lets the answer arrive over the socket before the clock jumps; otherwise the three seconds
  // would run out first.
  spin([] { return false; });
  clock.advance(3s);
  spin([] { return false; });
  EXPECT_TRUE(opener->opened.isEmpty()) << "answered: no browser";

  // The same request again, this time left unanswered: nothing is opened at 2999 ms, and the link
  // goes to the browser at 3000 ms.
  bloc.add(BrowserExtensionContentStateEvent::openBullhornContactInCrm(url, "A", "B", "Candidate", "#ff0000"));
  clock.advance(2999ms);
  spin([] { return false; });
  EXPECT_TRUE(opener->opened.isEmpty());
  clock.advance(1ms);
  ASSERT_TRUE(spin([&] { return !opener->opened.isEmpty(); }));
  EXPECT_EQ(opener->opened, QStringList{url});
}

TEST_F(BrowserExtensionBlocTest, APortInUseGivesTheErrorState) {
  QTcpServer taken;
  // Holds a loopback port for the whole test, so the manager cannot listen on it.
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  manager.setPort(taken.serverPort());
  bloc.add(BrowserExtensionInitEvent{});
  EXPECT_EQ(bloc.state().kind, K::Error);
  EXPECT_FALSE(bloc.state().error.isEmpty());
}

}  // namespace
