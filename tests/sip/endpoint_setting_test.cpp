// The SIP WebSocket endpoint setting ($KQ_SIP_WEBSOCKET_URL) decides where the call
// manager connects, whatever endpoint its caller passes; a value that is no ws/wss
// URL is ignored with a line in the log.

#include "sip/endpoint_setting.h"

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "rtc_session_support.h"
#include "sip/call_manager.h"
#include "sip/registration_manager.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "transports/fake_socket.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Sets or clears the variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  // Keeps the old value only if the variable was set, so that unset and set to empty stay
  // different when it is put back. The name is held as a pointer, not copied, and has to outlive
  // the object; the tests pass literals.
  ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

struct Case {
  const char* name;
  // nullopt removes the variable and an empty array sets it to nothing. Both leave the caller's
  // endpoint in force and count as no problem.
  std::optional<QByteArray> setting;
  QString expected;  // the endpoint the socket is made for
  bool problem;
};

const QString kGiven = QStringLiteral("wss://sip.example.com/ws");

// Each row is checked twice: first on the function that picks the endpoint, then through a call
// manager that really starts, which shows that the choice reaches the socket and the user agent.
TEST(SipWebSocketEndpointSetting, TheSettingWinsOverTheEndpointTheCallerPasses) {
  const Case cases[] = {
      {"unset", std::nullopt, kGiven, false},
      {"empty", QByteArray(""), kGiven, false},
      {"local stack", QByteArray("wss://127.0.0.1:19306/ws"), "wss://127.0.0.1:19306/ws", false},
      {"plain ws, spaces around", QByteArray("  ws://localhost:5066/ws \n"), "ws://localhost:5066/ws", false},
      {"no port", QByteArray("wss://sip.other.test/ws"), "wss://sip.other.test/ws", false},
      {"http scheme", QByteArray("http://127.0.0.1:19306/ws"), kGiven, true},
      {"no host", QByteArray("wss:///ws"), kGiven, true},
      {"not a URL", QByteArray("127.0.0.1:19306"), kGiven, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("KQ_SIP_WEBSOCKET_URL", c.setting);
    QString problem;
    EXPECT_EQ(sip::effectiveSipWebSocketEndpoint(kGiven, &problem), c.expected);
    EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
    if (c.problem) {
      // The problem text ends up in a log, so it must not repeat the rejected value. The value is
      // trimmed first, because the text could otherwise hold it without its outer spaces and go
      // unnoticed.
      EXPECT_FALSE(problem.contains(QString::fromUtf8(c.setting->trimmed()))) << "names no value";
    }

    // Through a real start: the socket, the call manager's endpoint and the address
    // of record all follow the setting.
    kqtest::TempHome home;
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped{clock};
    kqtest::ScriptedEngine engine;
    sip::CallManager cm;
    sip::CallManager::setInstanceForTests(&cm);
    QStringList socketsFor;
    // Stands in for the real socket: it notes the endpoint it is asked for and returns a fake, so
    // no connection is opened.
    cm.socketFactory = [&](const sip::CallManagerConfig& config) {
      socketsFor << config.endpoint;
      return std::make_shared<kqtest::FakeSocket>(config.endpoint);
    };
    cm.setWebRtcEngine(&engine);
    cm.iceServers = Json::array();
    sip::CallManagerConfig config{kGiven, "1001", "pw", "wss", sip::TransportType::WS, std::nullopt, std::nullopt, ""};
    // The manager and the config are parameters, not captures. The lambda object is gone at the
    // end of this statement, and a capture would go with it, while parameters live in the
    // coroutine's own frame.
    core::spawn([](sip::CallManager& m, sip::CallManagerConfig cfg) -> QCoro::Task<> {
      co_await m.startWithConfig(std::move(cfg));
    }(cm, config));
    // Comparing the whole list also proves that exactly one socket was made. It is read straight
    // after spawn, with no event loop run in between, so the start has to reach the factory
    // without waiting.
    EXPECT_EQ(socketsFor, QStringList{c.expected});
    EXPECT_EQ(cm.endpoint, c.expected);
    ASSERT_NE(cm.ua(), nullptr);
    EXPECT_EQ(cm.ua()->configuration().uri->host(), QUrl(c.expected).host());
    EXPECT_EQ(cm.ua()->configuration().sip_websocket_endpoint.value_or(QString()), c.expected);
    // The manager lives for one pass of the loop, so the shared instance pointer must not go on
    // pointing at it.
    sip::CallManager::setInstanceForTests(nullptr);
  }
}

// Walks through the order of precedence. getEndpoint(true) asks for the configured endpoint:
// endpointSetting if filled, else the environment variable. getEndpoint(false) gives the call
// manager's current endpoint and falls back to the configured one while that is still empty.
TEST(SipWebSocketEndpointSetting, TheRegistrationManagerTogglesToTheSetting) {
  kqtest::TempHome home;
  sip::CallManager cm;
  sip::RegistrationManager rm;
  rm.setCallManager(&cm);
  {
    ScopedEnv env("KQ_SIP_WEBSOCKET_URL", QByteArray("wss://127.0.0.1:19306/ws"));
    EXPECT_EQ(rm.getEndpoint(true), "wss://127.0.0.1:19306/ws");
    EXPECT_EQ(rm.getEndpoint(false), "wss://127.0.0.1:19306/ws") << "no current endpoint yet";
    cm.endpoint = "wss://sip.example.com/ws";
    EXPECT_EQ(rm.getEndpoint(false), "wss://sip.example.com/ws");
    rm.endpointSetting = "wss://sip.example.net:19306/ws";
    EXPECT_EQ(rm.getEndpoint(true), "wss://sip.example.net:19306/ws") << "one given in code wins";
  }
  // Clears the variable explicitly, as the shell running the tests may have it set. With
  // endpointSetting emptied as well, no source is left and the answer is an empty string.
  ScopedEnv unset("KQ_SIP_WEBSOCKET_URL", std::nullopt);
  rm.endpointSetting.clear();
  EXPECT_EQ(rm.getEndpoint(true), "");
}

}  // namespace
