#pragma once
// The application side of the call-kit plug-in: every request the call control
// makes of it, the stream of call events it reports and the polling hand-shake by
// which it asks the application to watch the call-state connector.
//
// The channels are served by our desktop plug-in unless a test installs others
// (setChannels). Methods marked "not caught" let every error reach the caller;
// the others print a platform error to the console and answer as documented.

#include "core/json.h"
#include "kestrelio_kit/kit_call_event.h"
#include "platform/call_kit/call_kit_channels.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kit {

// The broadcast stream of KestrelioKit::onEvent(): one signal per payload.
class CallEventStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  // Null for a payload that is not a map.
  void event(const std::optional<kit::CallEvent>& event);
  // An unknown identifier, or an error the plug-in sent; the stream goes on.
  void error(const QString& message);
};

}  // namespace kit

// The ringback cadence the plug-in plays.
enum class RingLocale { US, UK };
QString ringLocaleText(RingLocale locale);  // "RingLocale.US"

class KestrelioKit {
 public:
  KestrelioKit() = delete;

  // The channels in use; the desktop plug-in's unless others were installed.
  static call_kit::CallKitChannels& channels();
  // Installs other channels (a test's fake) or, with nullptr, the desktop plug-in
  // again. The caller keeps ownership and must call setChannels(nullptr) before
  // destroying them.
  static void setChannels(call_kit::CallKitChannels* channels);

  static kit::CallEventStream& onEvent();

  static QCoro::Task<> startDTMFTone(QString digit);
  static QCoro::Task<> stopDTMFTone();
  static QCoro::Task<> cleanupDTMF();
  static QCoro::Task<Json> setDTMFOutputDevice(QString deviceName);
  static QCoro::Task<> startRing(RingLocale locale);
  static QCoro::Task<> stopRing();
  static QCoro::Task<> setRingAudioOutput(QString outputDevice);
  static QCoro::Task<> playErrorTone();
  static QCoro::Task<> playCallWaitingTone();
  static QCoro::Task<std::optional<QString>> playMp3(QString filePath);
  static QCoro::Task<> stopMp3();
  static QCoro::Task<> startReconnectionPing();
  static QCoro::Task<> stopReconnectionPing();
  static QCoro::Task<> setSpeaker(QString id, bool isEnabled);
  static QCoro::Task<> holdCall(QString id, bool isOnHold);
  static QCoro::Task<> endCall(Json arguments);
  static QCoro::Task<bool> verifyMicrophoneAfterWebRTC();
  static QCoro::Task<> prepareAudioSession();
  static QCoro::Task<std::optional<Json>> getFirstPendingCallData();

  // Waits 200 ms, then runs the operation and waits for it.
  static QCoro::Task<> performCallKitOperation(std::function<QCoro::Task<>()> operation);

  using PollingCallback =
      std::function<void(const QString& uuid, const QString& callId, const std::optional<QString>& interactionId)>;
  static void registerPollingCallback(PollingCallback callback);
  static void unregisterPollingCallback();
  static QCoro::Task<> notifyPollingCallbackReady();
};

namespace kit {

// Installs channels for the lifetime of this object (tests).
class ScopedChannels {
 public:
  explicit ScopedChannels(call_kit::CallKitChannels& channels) { KestrelioKit::setChannels(&channels); }
  ~ScopedChannels() { KestrelioKit::setChannels(nullptr); }
  ScopedChannels(const ScopedChannels&) = delete;
  ScopedChannels& operator=(const ScopedChannels&) = delete;
};

}  // namespace kit
