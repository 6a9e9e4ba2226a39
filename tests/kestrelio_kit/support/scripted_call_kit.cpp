/*
 * Plays the plug-in's end of two in-process method channels and one event channel. Requests from
 * both method channels meet in run(), which records them and then answers from scripts_, a table
 * keyed by method name alone, so a script applies on either channel. In the other direction,
 * sendAction() puts a payload on the event channel and requestPolling() calls the handler that the
 * application set on the polling channel.
 */
#include "scripted_call_kit.h"

#include "platform/call_kit/call_kit_settings.h"

#include <QCoro/QCoroTask>
#include <coroutine>

namespace kqtest {

ScriptedCallKit::ScriptedCallKit()
    : methods_(call_kit::makeInProcessMethodChannel(call_kit::kMethodChannelName)),
      polling_(call_kit::makeInProcessMethodChannel(call_kit::kPollingChannelName)),
      events_(call_kit::kEventChannelName) {
  // run() may throw. Inside this coroutine the exception is kept in the task and rises where the
  // task is awaited, as a plug-in's error would.
  methods_.native->setMethodCallHandler([this](QString method, Json arguments) -> QCoro::Task<Json> {
    co_return run(call_kit::kMethodChannelName, method, arguments);
  });
  polling_.native->setMethodCallHandler([this](QString method, Json arguments) -> QCoro::Task<Json> {
    co_return run(call_kit::kPollingChannelName, method, arguments);
  });
}

// The handlers hold this, so they are taken off before the members they use are destroyed.
ScriptedCallKit::~ScriptedCallKit() {
  methods_.native->setMethodCallHandler(nullptr);
  polling_.native->setMethodCallHandler(nullptr);
}

void ScriptedCallKit::answer(const QString& method, Json value) {
  Script s;
  s.kind = Script::value;
  s.result = std::move(value);
  // Replaces the whole entry, so nothing of an earlier error or handler remains.
  scripts_[method] = s;
}

void ScriptedCallKit::fail(const QString& method, const QString& code, const QString& message) {
  Script s;
  s.kind = Script::error;
  s.code = code;
  s.message = message;
  scripts_[method] = s;
}

void ScriptedCallKit::missing(const QString& method) {
  Script s;
  s.kind = Script::missingPlugin;
  scripts_[method] = s;
}

void ScriptedCallKit::handle(const QString& method, Handler handler) {
  Script s;
  s.kind = Script::handler;
  s.fn = std::move(handler);
  scripts_[method] = s;
}

QList<ScriptedCallKit::Call> ScriptedCallKit::callsOf(const QString& method) const {
  QList<Call> out;
  for (const auto& c : calls_)
    if (c.method == method) out.push_back(c);
  return out;
}

QStringList ScriptedCallKit::methodsCalled() const {
  QStringList out;
  for (const auto& c : calls_) out.push_back(c.method);
  return out;
}

void ScriptedCallKit::sendAction(const QString& action, const Json& body) {
  Json payload = Json::object();
  // Adds the prefix, so callers pass the bare action name; sendPayload() sends its payload as
  // given.
  payload["event"] = core::toJson(call_kit::eventIdentifier(action));
  payload["body"] = body;
  events_.send(payload);
}

bool ScriptedCallKit::requestPolling(const QString& uuid, const QString& callId,
                                     const std::optional<QString>& interactionId) {
  if (!polling_.application->hasMethodCallHandler()) return false;
  Json arguments = Json::object();
  arguments["uuid"] = core::toJson(uuid);
  arguments["callId"] = core::toJson(callId);
  // The key is present even without an id, with null as its value.
  arguments["interactionId"] = interactionId ? core::toJson(*interactionId) : Json(nullptr);
  // The application's handler finishes without waiting on anything, so the task
  // is done when it returns.
  auto task = polling_.native->invokeMethod(QStringLiteral("startCallConnectorPolling"), std::move(arguments));
  return true;
}

Json ScriptedCallKit::run(const QString& channel, const QString& method, const Json& arguments) {
  // Recorded before the script is looked up, so requests that end in an error are counted too.
  calls_.push_back({channel, method, arguments});
  const auto it = scripts_.find(method);
  if (it == scripts_.end()) return nullptr;
  switch (it->kind) {
    case Script::value:
      return it->result;
    case Script::error:
      throw call_kit::PlatformError(it->code, it->message);
    case Script::missingPlugin:
      throw call_kit::MissingPluginError(method, channel);
    case Script::handler: {
      // Calls a copy, because the handler may script its own method anew and so replace the stored
      // function while it runs.
      auto fn = it->fn;
      return fn(arguments);
    }
  }
  return nullptr;
}

}  // namespace kqtest
