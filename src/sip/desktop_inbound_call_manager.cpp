/*
 * Turns the state changes of inbound calls into sound and a raised window. A call that begins goes
 * through announce(), which starts either the ringtone coroutine or the repeating call-waiting
 * tone; an answer, end or failure goes through stopRingtone(). The ringtone is prepared over
 * several suspended steps, so each announcement takes a new generation number, and work that
 * resumes with an older number gives up. When the user's ring device cannot be used, playback
 * falls back to the main player and to the KestrelioKit plug-in. Coroutines check their lifetime
 * guard before touching members after a wait, because the manager may be gone by then.
 */
#include "sip/desktop_inbound_call_manager.h"

#include "core/json.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "loggers/log_output.h"
#include "platform/assets/sound.h"
#include "platform/call_kit/call_kit_channels.h"
#include "platform/media_player/kq_media_player.h"
#include "sip/call.h"
#include "sip/call_manager.h"
#include "sip/logger.h"

#include <stdexcept>

namespace sip {

namespace {
void log(const QString& text) { logger().i(text); }
void print(const QString& text) { loggers::printLine(text); }

// Raised by the device choice; caught there, it leads to the fallback.
struct RingDeviceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

QString toString(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed: return QStringLiteral("AppLifecycleState.resumed");
    case AppLifecycleState::inactive: return QStringLiteral("AppLifecycleState.inactive");
    case AppLifecycleState::hidden: return QStringLiteral("AppLifecycleState.hidden");
    case AppLifecycleState::paused: return QStringLiteral("AppLifecycleState.paused");
    case AppLifecycleState::detached: return QStringLiteral("AppLifecycleState.detached");
  }
  return {};
}

DesktopInboundCallManager& DesktopInboundCallManager::instance() {
  static DesktopInboundCallManager manager;
  return manager;
}

DesktopInboundCallManager::DesktopInboundCallManager()
    : playerFactory([] { return KqMediaPlayer::createMediaPlayer(); }) {}

// Ending the lifetime comes first, so that a coroutine still suspended finds its guard dead when
// it resumes and leaves the members alone.
DesktopInboundCallManager::~DesktopInboundCallManager() {
  lifetime_.end();
  QObject::disconnect(lifecycleConnection_);
}

const QStringList& DesktopInboundCallManager::fallbackPaths() {
  static const QStringList paths = {QStringLiteral("ringtone"),           QStringLiteral("ringtone.mp3"),
                                    QStringLiteral("audio/ringtone.mp3"), QStringLiteral("audio/ringtone"),
                                    QStringLiteral("assets/audio/ringtone.mp3"), QStringLiteral("assets/audio/ringtone")};
  return paths;
}

// Drops the subscription to the former source before taking the new one, so only one source writes
// appLifecycleState. The state is read at once because the signal reports later changes only. With
// null the last known state stays in force.
void DesktopInboundCallManager::setLifecycle(AppLifecycleSource* lifecycle) {
  QObject::disconnect(lifecycleConnection_);
  lifecycle_ = lifecycle;
  if (!lifecycle) return;
  appLifecycleState = lifecycle->state();
  lifecycleConnection_ = connect(lifecycle, &AppLifecycleSource::stateChanged, this,
                                 [this](AppLifecycleState s) { appLifecycleState = s; });
}

CallManager& DesktopInboundCallManager::cm() const { return callManager_ ? *callManager_ : CallManager::instance(); }

// Sound starts and stops for inbound calls only, but the end or failure of a call in either
// direction empties processedCalls.
void DesktopInboundCallManager::callStateChanged(Call& call, const CallManagerState& state) {
  const bool inbound = call.direction == CallDirectionEnum::INBOUND;
  switch (state.state) {
    case CallStateEnum::CALL_INITIATION:
      if (inbound) announce(call);
      break;
    case CallStateEnum::ACCEPTED:
    case CallStateEnum::CONFIRMED:
      if (inbound) stopRingtone();
      break;
    case CallStateEnum::ENDED:
    case CallStateEnum::FAILED:
      if (inbound) stopRingtone();
      processedCalls.clear();
      break;
    default:
      break;
  }
}

// Announces a call once: its id is recorded at the end, and a repeated CALL_INITIATION for the
// same id is ignored until processedCalls is cleared. The return for a detached application comes
// before the recording, so such a call can still be announced later.
void DesktopInboundCallManager::announce(Call& call) {
  if (processedCalls.contains(call.id)) {
    log(QStringLiteral("SoundEffectManager: Ignoring state change for already processed call ") + call.id);
    return;
  }
  // A hidden or minimised window still rings and comes forward: closing the
  // window only hides it. Only an application without any window stays quiet.
  if (appLifecycleState == AppLifecycleState::detached) return;
  // The call-waiting tone needs at least two calls in the list and a front call that is neither
  // confirmed nor ended. In the other cases, such as a single call, the ringtone plays.
  const auto& list = cm().callList;
  if (list.size() < 2 || list.front()->isConfirmed || list.front()->isEnded) {
    // The number is raised before the coroutine starts, so a ringtone still being prepared for an
    // earlier call sees that it is out of date.
    const quint64 generation = ++generation_;
    core::spawn(playIncomingCallRingtone(generation), "ringtone");
  } else {
    // Cancels a repeat that is still pending, as playCallWaitingTone() arms a new one.
    callWaitingTimer_.cancel();
    playCallWaitingTone();
  }
  bringWindowToFront();
  processedCalls.insert(call.id, true);
}

// Pins the window on top while it is shown and focused, then unpins it, so it comes forward
// without staying above other windows. The pin is set only when the window is not minimised, which
// is tested again after show().
void DesktopInboundCallManager::bringWindowToFront() {
  if (!window_) return;
  if (!window_->isMinimized()) window_->setAlwaysOnTop(true);
  window_->show();
  if (!window_->isMinimized()) window_->setAlwaysOnTop(true);
  window_->focus();
  window_->restore();
  window_->setAlwaysOnTop(false);
}

// Replaces both players with new ones, opens the ringtone on the main one without playing, and
// leaves the choice of device to playOnOutputAndRingDevice(). The main player is required, while a
// missing ring-device player matters only if that choice asks for it. Errors end here as a log
// line.
QCoro::Task<> DesktopInboundCallManager::playIncomingCallRingtone(quint64 generation) {
  auto alive = lifetime_.guard();
  try {
    // A ringing that went on is replaced, never doubled.
    if (ringtonePlayer_) ringtonePlayer_->stop();
    if (ringDevicePlayer_) ringDevicePlayer_->stop();
    // Cleared before the players are replaced, since it is a plain pointer to one of them and
    // would be left dangling.
    playing_ = nullptr;
    ringtonePlayer_ = playerFactory ? playerFactory() : nullptr;
    ringDevicePlayer_ = playerFactory ? playerFactory() : nullptr;
    if (!ringtonePlayer_) throw std::runtime_error("no media player");
    ringtonePlayer_->setVolume(100);
    for (auto* p : {ringtonePlayer_.get(), ringDevicePlayer_.get()}) {
      if (!p) continue;
      connect(p, &media::MediaPlayer::playingChanged, p,
              [](bool playing) { print(QStringLiteral("Player playing state changed: ") + (playing ? "true" : "false")); });
      connect(p, &media::MediaPlayer::errorOccurred, p,
              [](const QString& e) { print(QStringLiteral("Player error: ") + e); });
    }
    ringtonePlayer_->setLooping(true);
    print(QStringLiteral("DesktopInboundCallManager:  Opening ringtone media file"));
    if (!ringtonePlayer_->open(Sound::ringtoneMedia(), /*play=*/false)) {
      log(QStringLiteral("DesktopInboundCallManager: Error opening/playing ringtone: the ringtone could not be opened"));
      co_return;
    }
    print(QStringLiteral("DesktopInboundCallManager: Ringtone opened successfully, starting playback"));
    co_await playOnOutputAndRingDevice(generation);
  } catch (const core::OwnerGone&) {
    // Passed on, so that the owner's disappearance is not handled below as a playback error.
    throw;
  } catch (const std::exception& e) {
    if (alive)
      log(QStringLiteral("DesktopInboundCallManager: Exception in _playIncomingCallRingtone: ") +
          QString::fromUtf8(e.what()));
  }
}

// Chooses the player and device from the audio settings, which are JSON text. Without both device
// names the main player rings on its current device; with them, the ring device is looked up by
// its description. A failed step in the choice leads to the catch block, which rings without the
// chosen device.
QCoro::Task<> DesktopInboundCallManager::playOnOutputAndRingDevice(quint64 generation) {
  auto alive = lifetime_.guard();
  // Read before the wait, as the audio settings left it when the call came.
  const QString text = preferences_ ? preferences_->audioSettings().value_or(QString()) : QString();
  co_await core::time::sleep(kDeviceSettle);
  // During the wait the manager may have been destroyed, the ringing stopped or another call
  // announced. The guard is tested first because the other two tests read members.
  if (!alive || !current(generation) || !ringtonePlayer_) co_return;
  const QList<media::AudioDevice> devices = ringtonePlayer_->audioDevices();
  const auto pick = [&](const QString& description) -> media::AudioDevice {
    QList<media::AudioDevice> found;
    for (const auto& d : devices)
      if (d.description == description) found << d;
    // Exactly one device must carry the description. Two outputs both described as "Speakers"
    // cannot be told apart, so that counts as a failure just like no match.
    if (found.size() != 1)
      throw RingDeviceError((found.isEmpty() ? "no output device named " : "several output devices named ") +
                            description.toStdString());
    return found.front();
  };
  try {
    const std::optional<Json> settings = core::parseJson(text);
    if (!settings) throw RingDeviceError("the audio settings are missing or not JSON");
    // A JSON null means that no settings were stored and rings normally; text that does not parse
    // was already treated as an error above.
    if (settings->is_null()) {
      startPlaying(*ringtonePlayer_);
      co_return;
    }
    if (!settings->is_object()) throw RingDeviceError("the audio settings are not an object");
    const auto outputIt = settings->find("outputDevice");
    const auto ringIt = settings->find("ringDevice");
    if (outputIt == settings->end() || ringIt == settings->end() || outputIt->is_null() || ringIt->is_null()) {
      startPlaying(*ringtonePlayer_);
      co_return;
    }
    if (!outputIt->is_string() || !ringIt->is_string()) throw RingDeviceError("a device is not named by text");
    // The setting is a fraction and the player takes a percentage: the default 0.8 becomes 80
    // below. A missing or null volume keeps the default.
    double volume = defaultRingVolume;
    if (const auto v = settings->find("ringVolume"); v != settings->end() && !v->is_null()) {
      if (!v->is_number()) throw RingDeviceError("the ring volume is not a number");
      volume = v->get<double>();
    }
    const QString output = core::qstr(*outputIt);
    const QString ring = core::qstr(*ringIt);
    // When ringing and normal output name the same device, the main player serves; the second
    // player is used only for a separate ring device.
    media::MediaPlayer* player = output == ring ? ringtonePlayer_.get() : ringDevicePlayer_.get();
    if (!player) throw RingDeviceError("no ring-device player");
    const media::AudioDevice device = pick(ring);
    if (!player->setAudioDevice(device.name)) throw RingDeviceError("the output device was refused");
    player->setVolume(volume * 100);
    print(QStringLiteral("RingDevice: ") + device.description);
    startPlaying(*player);
  } catch (const std::exception& e) {
    log(QStringLiteral("DesktopInboundCallManager: Exception in _playRingtoneWithKestrelioKit: ") +
        QString::fromUtf8(e.what()));
    // Started before the main player is tried, because startPlaying() may throw. The exception
    // would then leave for playIncomingCallRingtone(), with the plug-in already on its way.
    core::spawn(fallback(generation), "ringtone fallback");
    startPlaying(*ringtonePlayer_);
  }
}

void DesktopInboundCallManager::startPlaying(media::MediaPlayer& player) {
  player.setLooping(true);
  if (!player.open(Sound::ringtoneMedia(), /*play=*/true))
    throw std::runtime_error("the ringtone could not be opened");
  // Set only after the open succeeded, so playingPlayer() does not report a player that failed to
  // start.
  playing_ = &player;
  print(QStringLiteral("DesktopInboundCallManager: Ringtone playback started on ") +
        (ringtonePlayer_ ? ringtonePlayer_->audioDevice() : QString()));
}

// Tries the paths one after another until the plug-in answers for one. Being stopped, or overtaken
// by a newer announcement, ends the search.
QCoro::Task<> DesktopInboundCallManager::fallback(quint64 generation) {
  auto alive = lifetime_.guard();
  print(QStringLiteral("DesktopInboundCallManager: Attempting KestrelioKit fallback playback"));
  // Set before the first attempt, so that stopRingtone() also silences a playback the plug-in is
  // just starting.
  fallbackStarted_ = true;
  const QStringList& paths = fallbackPaths();
  for (int i = 0; i < paths.size(); ++i) {
    if (!alive || !current(generation)) co_return;
    print(QStringLiteral("DesktopInboundCallManager: Trying KestrelioKit path: ") + paths[i]);
    try {
      const std::optional<QString> answer = co_await KestrelioKit::playMp3(paths[i]);
      if (!alive) co_return;
      // No answer is the plug-in refusing the path (it names no sound file
      // there): the next path may still ring, so it is a failure, not a success.
      if (!answer) throw std::runtime_error("the plug-in could not play it");
      // Stopped while the plug-in was starting it: silence it again.
      if (!current(generation)) {
        co_await KestrelioKit::stopMp3();
        co_return;
      }
      print(QStringLiteral("KestrelioKit MP3 succeeded with path: ") + paths[i]);
      co_return;
    } catch (const std::exception& e) {
      if (!alive) co_return;
      log(QStringLiteral("KestrelioKit failed with path ") + paths[i] + ": " + QString::fromUtf8(e.what()));
    }
    // No wait follows the last path: six failing paths mean five pauses of 100 ms, 500 ms in all.
    if (i + 1 < paths.size()) co_await core::time::sleep(kFallbackRetry);
  }
  if (alive) log(QStringLiteral("DesktopInboundCallManager: All KestrelioKit fallback paths failed, giving up"));
}

void DesktopInboundCallManager::playCallWaitingTone() {
  log(QStringLiteral("DesktopInboundCallManager: Playing call waiting tone"));
  // The coroutine captures nothing from the manager, so it may outlive it. A failed tone is logged
  // and does not prevent the repeat armed below.
  core::spawn(
      []() -> QCoro::Task<> {
        try {
          co_await KestrelioKit::playCallWaitingTone();
        } catch (const std::exception& e) {
          logger().i(QStringLiteral("DesktopInboundCallManager: Error playing call waiting tone: ") +
                     QString::fromUtf8(e.what()));
        }
      }(),
      "call waiting tone");
  // The call list is looked at afresh after each 10 seconds, so the repeat ends by itself once a
  // single call is left or the front call is confirmed or ended.
  callWaitingTimer_ = core::time::singleShot(kCallWaitingRepeat, this, [this] {
    const auto& list = cm().callList;
    if (list.size() > 1 && !list.front()->isConfirmed && !list.front()->isEnded) playCallWaitingTone();
  });
}

// Can be called when nothing rings. Raising the generation first makes ringtone and fallback work
// that is still suspended give up when it resumes, instead of sounding after the stop.
void DesktopInboundCallManager::stopRingtone() {
  ++generation_;
  callWaitingTimer_.cancel();
  try {
    if (ringtonePlayer_) ringtonePlayer_->stop();
    if (ringDevicePlayer_) ringDevicePlayer_->stop();
    // Cleared before the players are released, so playingPlayer() does not hand out a pointer to
    // an object awaiting deletion.
    playing_ = nullptr;
    // Dropped on a later turn: a player's own signal may be what got us here.
    for (auto* p : {ringtonePlayer_.release(), ringDevicePlayer_.release()})
      if (p) p->deleteLater();
    print(QStringLiteral("DesktopInboundCallManager: Ringtone stopped"));
  } catch (const std::exception& e) {
    log(QStringLiteral("DesktopInboundCallManager: Exception stopping ringtone: ") + QString::fromUtf8(e.what()));
  }
  // The flag is read and reset in one step, so the plug-in is told to stop once per fallback and
  // left alone when no fallback ran.
  if (std::exchange(fallbackStarted_, false)) {
    core::spawn(
        []() -> QCoro::Task<> {
          try {
            co_await KestrelioKit::stopMp3();
          } catch (const std::exception& e) {
            logger().i(QStringLiteral("DesktopInboundCallManager: Exception stopping ringtone: ") +
                       QString::fromUtf8(e.what()));
          }
        }(),
        "stopMp3");
  }
}

}  // namespace sip
