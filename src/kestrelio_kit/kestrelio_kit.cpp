/*
 * Sends tone, ring, audio and call commands to the platform's call-kit method channel and passes
 * that channel's events on to the app. The commands go through invoke(), which asks channels() for
 * the channels in force; channels() also wires their events to one lasting stream. The polling
 * channel works the other way: pollingHandler receives calls from the platform side and hands them
 * to the registered callback. All of this shares the process-wide KitState. Register the callback
 * before notifyPollingCallbackReady, since a polling request that finds none is only logged.
 */
#include "kestrelio_kit/kestrelio_kit.h"

#include "core/time/clock.h"
#include "loggers/log_output.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"

#include <QMetaObject>
#include <QPointer>

namespace {

using call_kit::MissingPluginError;
using call_kit::PlatformError;

void print(const QString& line) { loggers::printLine(line); }

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The kit's process-wide state. installed is the override set by setChannels, null for the desktop
// plugin; connectedTo is the object whose events are wired up now. Neither is owned here.
// pollingCallback doubles as the sign that a handler has to be carried over to new channels.
struct KitState {
  call_kit::CallKitChannels* installed = nullptr;
  call_kit::CallKitChannels* connectedTo = nullptr;
  QMetaObject::Connection eventConnection;
  QMetaObject::Connection errorConnection;
  KestrelioKit::PollingCallback pollingCallback;
  kit::CallEventStream* stream = nullptr;
};

KitState& state() {
  static KitState s;
  return s;
}

// Made on first use and never deleted, so listeners keep the same stream when the channels are
// exchanged.
kit::CallEventStream& stream() {
  auto& s = state();
  if (!s.stream) s.stream = new kit::CallEventStream();
  return *s.stream;
}

// The event stream follows whichever channels are in force.
void connectEvents(call_kit::CallKitChannels& channels) {
  auto& s = state();
  // channels() comes through here on each command; without this return each one would drop and
  // remake both connections.
  if (s.connectedTo == &channels) return;
  QObject::disconnect(s.eventConnection);
  QObject::disconnect(s.errorConnection);
  s.connectedTo = &channels;
  auto* out = &stream();
  s.eventConnection = QObject::connect(&channels.events(), &call_kit::EventChannel::event, out, [out](const Json& payload) {
    std::optional<kit::CallEvent> event;
    // Caught here because Qt does not support exceptions leaving a slot. A payload that cannot be
    // converted becomes an error signal, and later events still arrive.
    try {
      event = kit::fromPayload(payload);
    } catch (const std::exception& e) {
      Q_EMIT out->error(describe(e));
      return;
    }
    Q_EMIT out->event(event);
  });
  s.errorConnection = QObject::connect(
      &channels.events(), &call_kit::EventChannel::error, out,
      [out](const QString& code, const QString& message) { Q_EMIT out->error(code + QStringLiteral(": ") + message); });
}

// Starts from an object, so an empty list gives {}; a repeated key keeps its last value.
Json args(std::initializer_list<std::pair<const char*, Json>> items) {
  Json j = Json::object();
  for (const auto& [k, v] : items) j[k] = v;
  return j;
}

// Parameters are taken by value because they have to last across the await. Exceptions pass
// through, and each wrapper decides which ones to catch. A command without arguments sends null.
QCoro::Task<Json> invoke(QString method, Json arguments = nullptr) {
  auto& methods = KestrelioKit::channels().methods();
  Json result = co_await methods.invokeMethod(std::move(method), std::move(arguments));
  co_return result;
}

// The handler holds no callback of its own but reads state() on each call, so it serves whichever
// one is registered at that moment. It answers null in every case, also for a method it does not
// know.
call_kit::MethodChannel::Handler pollingHandler() {
  return [](QString method, Json arguments) -> QCoro::Task<Json> {
    print(QStringLiteral("KestrelioKit: Received method call: ") + method);
    if (method == QLatin1String("startCallConnectorPolling")) {
      // Gives nothing for a key that is absent or not a string. uuid and callId then become empty
      // strings, while interactionId stays empty as an optional, so the callback can tell a
      // missing one from "".
      auto text = [&arguments](const char* key) -> std::optional<QString> {
        if (!arguments.is_object()) return std::nullopt;
        const auto it = arguments.find(key);
        if (it == arguments.end() || !it->is_string()) return std::nullopt;
        return core::qstr(*it);
      };
      const QString uuid = text("uuid").value_or(QString());
      const QString callId = text("callId").value_or(QString());
      const auto interactionId = text("interactionId");
      print(QStringLiteral("KestrelioKit: Invoking polling callback for UUID: ") + uuid + QStringLiteral(", CallID: ") +
            callId);
      // Copied: the callback may unregister itself while it runs.
      auto callback = state().pollingCallback;
      if (callback) {
        // A failing callback is only logged; the platform side still gets its normal answer.
        try {
          callback(uuid, callId, interactionId);
        } catch (const std::exception& e) {
          print(QStringLiteral("KestrelioKit: polling callback failed: ") + describe(e));
        }
      } else {
        print(QStringLiteral("KestrelioKit: No polling callback registered"));
      }
    } else {
      print(QStringLiteral("KestrelioKit: Unhandled method call: ") + method);
    }
    co_return Json();
  };
}

}  // namespace

// The text is sent as the locale argument of startRing, so changing it changes what the platform
// side receives. A value other than US reads as UK.
QString ringLocaleText(RingLocale locale) {
  return locale == RingLocale::US ? QStringLiteral("RingLocale.US") : QStringLiteral("RingLocale.UK");
}

// The single place that chooses the channels. Wiring events here means that whichever command runs
// first also starts the event flow.
call_kit::CallKitChannels& KestrelioKit::channels() {
  auto& s = state();
  call_kit::CallKitChannels* c = s.installed ? s.installed : static_cast<call_kit::CallKitChannels*>(&call_kit::DesktopCallKitPlugin::instance());
  connectEvents(*c);
  return *c;
}

// Exchanges the channels in a fixed order: the handler is taken off the old object, installed is
// changed, and only then is the handler put on the new one, because KestrelioKit::channels()
// resolves through installed.
void KestrelioKit::setChannels(call_kit::CallKitChannels* channels) {
  auto& s = state();
  // The polling handler lives on the channel it was installed on; carry it over.
  if (s.installed != channels) {
    auto* previous = s.installed;
    const bool hadHandler = static_cast<bool>(s.pollingCallback);
    // Otherwise the replaced channels could still reach the callback.
    if (previous && hadHandler) previous->polling().setMethodCallHandler(nullptr);
    s.installed = channels;
    if (!channels) {
      QObject::disconnect(s.eventConnection);
      QObject::disconnect(s.errorConnection);
      // connectEvents compares addresses, so a later object at the same address would pass for one
      // already connected. The default channels are wired up at the next call of channels().
      s.connectedTo = nullptr;
    }
    if (hadHandler) KestrelioKit::channels().polling().setMethodCallHandler(pollingHandler());
  }
  if (channels) connectEvents(*channels);
}

kit::CallEventStream& KestrelioKit::onEvent() {
  // Called for its side effect: without it, a listener that subscribes before any command would
  // get no events.
  channels();
  return stream();
}

// Swallows only PlatformError; anything else reaches the awaiting caller. stopDTMFTone and
// cleanupDTMF catch every std::exception instead.
QCoro::Task<> KestrelioKit::startDTMFTone(QString digit) {
  try {
    Json a = args({{"digit", core::toJson(digit)}});
    co_await invoke(QStringLiteral("startDTMFTone"), std::move(a));
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to start DTMF tone: ") + e.message());
  }
}

QCoro::Task<> KestrelioKit::stopDTMFTone() {
  try {
    co_await invoke(QStringLiteral("stopDTMFTone"));
  } catch (const std::exception& e) {
    print(QStringLiteral("Error stopping DTMF tone: ") + describe(e));
  }
}

QCoro::Task<> KestrelioKit::cleanupDTMF() {
  try {
    co_await invoke(QStringLiteral("cleanupDTMF"));
  } catch (const std::exception& e) {
    print(QStringLiteral("Error cleaning up DTMF: ") + describe(e));
  }
}

QCoro::Task<Json> KestrelioKit::setDTMFOutputDevice(QString deviceName) {
  try {
    Json a = args({{"deviceName", core::toJson(deviceName)}});
    Json answer = co_await invoke(QStringLiteral("setDTMFOutputDevice"), std::move(a));
    // An answer that is not an object is replaced by a success record with the requested name and
    // isBluetooth false, so callers can read the same keys either way.
    Json result = answer.is_object()
                      ? answer
                      : args({{"success", true}, {"deviceName", core::toJson(deviceName)}, {"isBluetooth", false}});
    print(QStringLiteral("✅ DTMF output device set successfully: ") + deviceName);
    co_return result;
  } catch (const std::exception& e) {
    print(QStringLiteral("❌ Error setting DTMF output device: ") + describe(e));
    // Rethrown after logging, unlike in the other DTMF calls, so the caller has to handle the
    // failure.
    throw;
  }
}

// The ring commands catch nothing; their failures reach the caller.
QCoro::Task<> KestrelioKit::startRing(RingLocale locale) {
  Json a = args({{"locale", core::toJson(ringLocaleText(locale))}});
  co_await invoke(QStringLiteral("startRing"), std::move(a));
}

QCoro::Task<> KestrelioKit::stopRing() { co_await invoke(QStringLiteral("stopRing")); }

QCoro::Task<> KestrelioKit::setRingAudioOutput(QString outputDevice) {
  Json a = args({{"outputDevice", core::toJson(outputDevice)}});
  co_await invoke(QStringLiteral("setRingAudioOutput"), std::move(a));
}

QCoro::Task<> KestrelioKit::playErrorTone() { co_await invoke(QStringLiteral("playErrorTone")); }

QCoro::Task<> KestrelioKit::playCallWaitingTone() {
  try {
    co_await invoke(QStringLiteral("playCallWaitingTone"));
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to play call waiting tone: ") + e.message());
  }
}

// Volume and looping are fixed here, and deviceOutput is sent as null rather than left out. An
// empty result means either a PlatformError or an answer that was not a string.
QCoro::Task<std::optional<QString>> KestrelioKit::playMp3(QString filePath) {
  try {
    Json a = args({{"filePath", core::toJson(filePath)}, {"deviceOutput", nullptr}, {"volume", 1.0}, {"loop", true}});
    Json answer = co_await invoke(QStringLiteral("playMp3"), std::move(a));
    if (answer.is_string()) co_return core::qstr(answer);
    co_return std::nullopt;
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to play MP3: ") + e.message());
    co_return std::nullopt;
  }
}

QCoro::Task<> KestrelioKit::stopMp3() { co_await invoke(QStringLiteral("stopMp3")); }

QCoro::Task<> KestrelioKit::startReconnectionPing() {
  try {
    co_await invoke(QStringLiteral("startReconnectionPing"));
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to start reconnection ping: ") + e.message());
  }
}

QCoro::Task<> KestrelioKit::stopReconnectionPing() {
  try {
    co_await invoke(QStringLiteral("stopReconnectionPing"));
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to stop reconnection ping: ") + e.message());
  }
}

// speakerFromApp is always true here and marks the request as the app's own; holdCall and endCall
// send similar marks.
QCoro::Task<> KestrelioKit::setSpeaker(QString id, bool isEnabled) {
  Json a = args({{"id", core::toJson(id)}, {"isEnabled", isEnabled}, {"speakerFromApp", true}});
  co_await invoke(QStringLiteral("setSpeaker"), std::move(a));
}

QCoro::Task<> KestrelioKit::holdCall(QString id, bool isOnHold) {
  Json a = args({{"id", core::toJson(id)}, {"isOnHold", isOnHold}, {"holdFromApp", true}});
  co_await invoke(QStringLiteral("holdCall"), std::move(a));
}

QCoro::Task<> KestrelioKit::endCall(Json arguments) {
  Json a = arguments.is_object() ? std::move(arguments) : Json::object();
  // Set last, so it overrides a value the caller passed. Arguments that are not an object have
  // already been replaced by {}.
  a["endedFromApp"] = true;
  print(QStringLiteral("CallKit: endCall ") + core::toQString(a));
  co_await invoke(QStringLiteral("endCall"), std::move(a));
}

QCoro::Task<bool> KestrelioKit::verifyMicrophoneAfterWebRTC() {
  try {
    Json answer = co_await invoke(QStringLiteral("verifyMicrophoneAfterWebRTC"));
    // Only a JSON true counts; null or "true" gives false. A PlatformError gives false as well, so
    // false alone does not show that the check ran.
    co_return answer.is_boolean() && answer.get<bool>();
  } catch (const PlatformError& e) {
    print(QStringLiteral("Failed to verify microphone: ") + e.message());
    co_return false;
  }
}

QCoro::Task<> KestrelioKit::prepareAudioSession() { co_await invoke(QStringLiteral("prepareAudioSession")); }

// Empty when the answer is not an object, null included, and also after a PlatformError.
QCoro::Task<std::optional<Json>> KestrelioKit::getFirstPendingCallData() {
  try {
    Json answer = co_await invoke(QStringLiteral("getFirstPendingCallData"));
    if (answer.is_object()) co_return answer;
    co_return std::nullopt;
  } catch (const PlatformError& e) {
    print(QStringLiteral("KestrelioKit: getFirstPendingCallData failed – ") + e.message());
    co_return std::nullopt;
  }
}

// Waits 200 ms before it runs the operation. The function is held by value, so a lambda's captures
// live until the awaited task has ended. Its exceptions reach the caller.
QCoro::Task<> KestrelioKit::performCallKitOperation(std::function<QCoro::Task<>()> operation) {
  co_await core::time::sleep(std::chrono::milliseconds(200));
  co_await operation();
}

void KestrelioKit::registerPollingCallback(PollingCallback callback) {
  print(QStringLiteral("KestrelioKit: Registering polling callback"));
  // Stored before the handler is installed, so a request that arrives at once finds it.
  // Registering again replaces the earlier callback.
  state().pollingCallback = std::move(callback);
  channels().polling().setMethodCallHandler(pollingHandler());
}

void KestrelioKit::unregisterPollingCallback() {
  print(QStringLiteral("KestrelioKit: Unregistering polling callback"));
  // Cleared as well as the handler, or setChannels would install a handler again on the next
  // channels.
  state().pollingCallback = nullptr;
  channels().polling().setMethodCallHandler(nullptr);
}

// Failures are only logged, so the caller cannot tell whether the notice arrived.
QCoro::Task<> KestrelioKit::notifyPollingCallbackReady() {
  print(QStringLiteral("KestrelioKit: Notifying native code that polling callback is ready"));
  try {
    auto& polling = channels().polling();
    co_await polling.invokeMethod(QStringLiteral("pollingCallbackReady"), nullptr);
  } catch (const std::exception& e) {
    print(QStringLiteral("KestrelioKit: Error notifying polling callback ready: ") + describe(e));
  }
}
