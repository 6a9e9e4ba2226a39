#pragma once
// Announces an incoming call on the desktop: a looped ringtone on the ring
// device the user chose (the call-waiting tone instead while another call is
// on), and the main window brought in front. A listener of the call manager.
//
// Every way the ringing ends (answer, end, failure, stopAllRinging) stops all
// of it: both players, the plug-in's fallback playback and the call-waiting
// repeat, also when they are still being prepared.

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "platform/media_player/media_player.h"
#include "sip/call_manager_types.h"
#include "sip/call_sound_environment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace sip {

class CallManager;

class DesktopInboundCallManager final : public QObject, public CallManagerListener {
  Q_OBJECT
 public:
  static DesktopInboundCallManager& instance();
  DesktopInboundCallManager();
  ~DesktopInboundCallManager() override;

  static constexpr core::time::Millis kDeviceSettle{200};
  static constexpr core::time::Millis kCallWaitingRepeat{10000};
  static constexpr core::time::Millis kFallbackRetry{100};
  // Tried in this order with the plug-in's "playMp3".
  static const QStringList& fallbackPaths();

  // The environment; none is owned. Without a call manager the process-wide one.
  void setCallManager(CallManager* manager) { callManager_ = manager; }
  void setPreferences(const AudioSettingsPreference* preferences) { preferences_ = preferences; }
  void setWindow(MainWindowControl* window) { window_ = window; }
  void setLifecycle(AppLifecycleSource* lifecycle);
  // Makes each player; KqMediaPlayer's unless replaced.
  std::function<std::unique_ptr<media::MediaPlayer>()> playerFactory;

  void callStateChanged(Call& call, const CallManagerState& state) override;
  void transportStateChanged(const TransportState&) override {}
  void registrationStateChanged(const RegistrationState&) override {}

  void bringWindowToFront();
  void clearAllProcessedCalls() { processedCalls.clear(); }
  // Ends every sound of the announcement.
  void stopRingtone();

  media::MediaPlayer* ringtonePlayer() const { return ringtonePlayer_.get(); }
  media::MediaPlayer* ringDevicePlayer() const { return ringDevicePlayer_.get(); }
  // The player that rings now, if any.
  media::MediaPlayer* playingPlayer() const { return playing_; }
  bool isCallWaitingRepeating() const { return callWaitingTimer_.isActive(); }

  AppLifecycleState appLifecycleState = AppLifecycleState::resumed;
  double defaultRingVolume = 0.8;
  QHash<QString, bool> processedCalls;

 private:
  CallManager& cm() const;
  void announce(Call& call);
  QCoro::Task<> playIncomingCallRingtone(quint64 generation);
  QCoro::Task<> playOnOutputAndRingDevice(quint64 generation);
  void startPlaying(media::MediaPlayer& player);
  QCoro::Task<> fallback(quint64 generation);
  void playCallWaitingTone();
  bool current(quint64 generation) const { return generation == generation_; }

  CallManager* callManager_ = nullptr;
  const AudioSettingsPreference* preferences_ = nullptr;
  MainWindowControl* window_ = nullptr;
  QPointer<AppLifecycleSource> lifecycle_;
  QMetaObject::Connection lifecycleConnection_;
  std::unique_ptr<media::MediaPlayer> ringtonePlayer_;
  std::unique_ptr<media::MediaPlayer> ringDevicePlayer_;
  media::MediaPlayer* playing_ = nullptr;
  // Grows at every announcement and every stop: work begun for an older value is dropped.
  quint64 generation_ = 0;
  bool fallbackStarted_ = false;
  core::time::Timer callWaitingTimer_;
  core::Lifetime lifetime_;
};

}  // namespace sip
