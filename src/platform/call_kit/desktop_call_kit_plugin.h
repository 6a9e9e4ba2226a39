#pragma once
// Our in-process call-kit plug-in for the desktop (Linux and Windows alike). It
// serves the three call-kit channels: call-progress and keypad tones generated on
// the fly, looped sound files through the media player, the outputs they play on,
// and a per-call speaker and hold state whose changes it reports as call actions.
//
// Its native side (the desktop's call notifications, or a test) raises call actions
// and asks the application to watch the call-state connector through the methods
// under "Native side".

#include "core/json.h"
#include "platform/call_kit/call_kit_channels.h"
#include "platform/call_kit/output_devices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace media {
class MediaPlayer;
}

namespace call_kit {

class TonePlayer;

class DesktopCallKitPlugin : public QObject, public CallKitChannels {
  Q_OBJECT
 public:
  explicit DesktopCallKitPlugin(QObject* parent = nullptr);
  ~DesktopCallKitPlugin() override;

  // The process-wide plug-in, made at first use.
  static DesktopCallKitPlugin& instance();

  // The application's ends.
  MethodChannel& methods() override { return *methods_.application; }
  MethodChannel& polling() override { return *polling_.application; }
  EventChannel& events() override { return *events_; }

  // Native side.
  // Sends "<prefix>.kestrelio_kit.<action>" with the body on the event channel.
  void raiseAction(const QString& action, const Json& body);
  // Asks the application to poll the connector for a ringing call. False when the
  // application has no polling handler (the request reaches nothing).
  QCoro::Task<bool> requestCallConnectorPolling(QString uuid, QString callId, std::optional<QString> interactionId);
  bool pollingCallbackReady() const { return pollingReady_; }
  void addPendingCall(const Json& callData);
  void clearPendingCalls() { pending_.clear(); }

  // What the plug-in holds (diagnostics and tests).
  struct CallState {
    bool speaker = false;
    bool onHold = false;
  };
  std::optional<CallState> callState(const QString& id) const;
  bool isRinging() const;
  bool isDtmfPlaying() const;
  bool isMp3Playing() const;
  QString ringOutput() const { return ringOutput_ ? ringOutput_->description : QString(); }
  QString dtmfOutput() const { return dtmfOutput_ ? dtmfOutput_->description : QString(); }

 private:
  QCoro::Task<Json> handle(QString method, Json arguments);
  Json playMp3(const Json& arguments);
  OutputDevice requireOutput(const Json& arguments, const char* key);
  TonePlayer& voice(std::unique_ptr<TonePlayer>& slot);

  MethodChannelPair methods_;
  MethodChannelPair polling_;
  EventChannel* events_;
  bool pollingReady_ = false;
  QList<Json> pending_;
  QHash<QString, CallState> calls_;
  std::optional<OutputDevice> ringOutput_;
  std::optional<OutputDevice> dtmfOutput_;
  std::unique_ptr<TonePlayer> ring_;
  std::unique_ptr<TonePlayer> dtmf_;
  std::unique_ptr<TonePlayer> cue_;   // error and call-waiting tones
  std::unique_ptr<TonePlayer> ping_;  // reconnection ping
  std::unique_ptr<media::MediaPlayer> mp3_;
};

}  // namespace call_kit
