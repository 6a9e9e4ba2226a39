#pragma once
// A scriptable stand-in for the call-kit plug-in, for tests of the call control:
// it records every request the application makes, answers each method as the test
// scripted it (a value, a platform error, a missing plug-in, or a handler), sends
// event payloads and makes the plug-in's polling requests.
//
//     kqtest::ScriptedCallKit kit;
//     kit::ScopedChannels use(kit);
//     kit.answer("verifyMicrophoneAfterWebRTC", true);
//     kit.fail("playMp3", "FILE_NOT_FOUND", "gone");
//     kit.sendAction("ACTION_CALL_ACCEPT", {{"uuidv5", "u-1"}});

#include "core/json.h"
#include "platform/call_kit/call_kit_channels.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kqtest {

class ScriptedCallKit : public call_kit::CallKitChannels {
 public:
  struct Call {
    QString channel;  // "kestrelio_kit" or "kestrelio_kit_polling"
    QString method;
    Json arguments;
  };
  using Handler = std::function<Json(const Json& arguments)>;

  ScriptedCallKit();
  ~ScriptedCallKit() override;

  call_kit::MethodChannel& methods() override { return *methods_.application; }
  call_kit::MethodChannel& polling() override { return *polling_.application; }
  call_kit::EventChannel& events() override { return events_; }

  // Scripting: the latest script of a method wins. Unscripted methods answer null.
  void answer(const QString& method, Json value);
  void fail(const QString& method, const QString& code, const QString& message = {});
  void missing(const QString& method);  // answered as by a plug-in without it
  void handle(const QString& method, Handler handler);  // may throw call_kit::PlatformError

  // What the application asked, in order.
  const QList<Call>& calls() const { return calls_; }
  QList<Call> callsOf(const QString& method) const;
  QStringList methodsCalled() const;
  void clearCalls() { calls_.clear(); }

  // Plug-in to application.
  void sendPayload(const Json& payload) { events_.send(payload); }
  void sendAction(const QString& action, const Json& body = Json::object());
  void sendError(const QString& code, const QString& message) { events_.sendError(code, message); }
  // Runs "startCallConnectorPolling" against the application's polling handler;
  // false when the application has none.
  bool requestPolling(const QString& uuid, const QString& callId, const std::optional<QString>& interactionId);

 private:
  struct Script {
    enum Kind { value, error, missingPlugin, handler } kind = value;
    Json result;
    QString code, message;
    Handler fn;
  };
  Json run(const QString& channel, const QString& method, const Json& arguments);

  call_kit::MethodChannelPair methods_;
  call_kit::MethodChannelPair polling_;
  call_kit::EventChannel events_;
  QHash<QString, Script> scripts_;
  QList<Call> calls_;
};

}  // namespace kqtest
