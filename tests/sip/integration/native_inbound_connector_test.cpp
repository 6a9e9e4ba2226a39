// The plug-in asks for the call-state connector to be watched for a ringing call;
// the connector (a real HTTP server here) first knows nothing, then says the call
// was answered elsewhere: the call is recorded as ended and the poll stops. A call
// the user already accepted is never polled.

#include "call_manager_fixture.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sip/call_native_inbound_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

#include <deque>

namespace {

using namespace std::chrono_literals;

class NativeInboundConnector : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    CallManagerFixture::SetUp();
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
      paths << request.url().path();
      const auto [status, body] = answers.size() > 1 ? answers.front() : answers.back();
      if (answers.size() > 1) answers.pop_front();
      responder.write(body, "application/json", static_cast<QHttpServerResponder::StatusCode>(status));
    });
    port_ = server_.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port_, 0);
    CallConnectorSettings settings;
    settings.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
    settings.allowInsecureTransports = true;
    connector = std::make_unique<CallConnectorService>(settings);
    connector->setAccessTokenProvider([] { return QStringLiteral("tok"); });
    sip::CallNativeInboundManager::Environment env;
    env.callManager = cm.get();
    env.connector = connector.get();
    env.isLoggedIn = [] { return true; };
    native = std::make_unique<sip::CallNativeInboundManager>(env);
    native->initialize();
    startRegistered();
  }
  void TearDown() override {
    native.reset();
    connector.reset();
    CallManagerFixture::TearDown();
  }
  // One poll tick on the virtual clock, then real time until the server was asked.
  bool tick() {
    const int before = paths.size();
    clock.advance(3000ms);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (paths.size() > before && t.elapsed() > 200) return true;
    }
    return false;
  }

  QHttpServer server_;
  quint16 port_ = 0;
  std::deque<std::pair<int, QByteArray>> answers;
  QStringList paths;
  kqtest::ScriptedCallKit kit;
  kit::ScopedChannels use{kit};
  std::unique_ptr<CallConnectorService> connector;
  std::unique_ptr<sip::CallNativeInboundManager> native;
};

TEST_F(NativeInboundConnector, AnsweredElsewhereMarksTheCallEndedAndStopsPolling) {
  const auto call = incoming("conn-1");
  ASSERT_TRUE(call);
  answers = {{404, "{}"}, {200, R"({"connected": false})"}, {200, R"({"connected": true})"}};
  ASSERT_TRUE(kit.requestPolling(call->uuid, "plat-1", QStringLiteral("int-1")));
  ASSERT_TRUE(connector->isPolling("plat-1"));
  ASSERT_TRUE(tick());
  ASSERT_TRUE(tick());
  EXPECT_FALSE(native->endedCalls.contains(call->uuid));
  ASSERT_TRUE(tick());
  EXPECT_EQ(paths, (QStringList{"/calls/state/plat-1", "/calls/state/plat-1", "/calls/state/plat-1"}));
  EXPECT_TRUE(native->endedCalls.contains(call->uuid)) << "answered elsewhere not recorded";
  EXPECT_FALSE(connector->isPolling("plat-1"));
  EXPECT_FALSE(native->pollingSubscriptions.contains(call->uuid));
  // Nothing was sent to the plug-in or the far end for it.
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
}

TEST_F(NativeInboundConnector, AnAcceptedCallIsNotPolled) {
  const auto call = incoming("conn-2");
  kit.sendAction("ACTION_CALL_ACCEPT", Json{{"uuidv5", call->uuid.toStdString()}});
  QCoreApplication::processEvents();
  ASSERT_TRUE(native->acceptClicked.contains(call->uuid));
  answers = {{200, R"({"connected": true})"}};
  ASSERT_TRUE(kit.requestPolling(call->uuid, "plat-2", std::nullopt));
  EXPECT_FALSE(connector->isPolling("plat-2"));
  EXPECT_FALSE(tick());
  EXPECT_TRUE(paths.isEmpty());
  EXPECT_FALSE(native->endedCalls.contains(call->uuid));
}

}  // namespace
