#pragma once
// The player row every screen that plays audio uses: play/pause, a seek slider, the
// position and length, and optionally the speed. One media player per row, made when
// the row is first shown and stopped and released when it goes away. Downloaded media
// is kept in the audio cache; the output follows the audio settings and devices being
// plugged in and out. What it shows comes from its AudioPlayerBloc, which it tells
// after each player operation, and which it closes when it goes away.

#include "components/audio_player/bloc/audio_player_bloc.h"
#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "extensions/device_filters_utils.h"
#include "platform/media_player/media_player.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QSlider;
class QStackedLayout;
class ModalOverlay;

namespace audio_player {

struct AudioPlayerPorts {
  // A new media player; none when the library cannot start.
  std::function<std::unique_ptr<media::MediaPlayer>()> createPlayer;
  // The stored "audioSettings" JSON text; none when nothing is stored.
  std::function<QCoro::Task<std::optional<QString>>()> devicePreference;
  // The output devices the audio settings know now.
  std::function<QList<AudioOutputDevice>()> knownOutputDevices;
  // The media's file in the audio cache, when there is one; the download into it.
  std::function<std::optional<QString>(QUrl url)> cachedFile;
  // The download is abandoned when `row` goes.
  std::function<QCoro::Task<QString>(QUrl url, const QObject* row)> storeInCache;
  std::function<void(const QString& event)> track;
  // The toast without progress indicator.
  std::function<void(const QString& text)> failureToast;

  // The program's, filled by src/app.
  static AudioPlayerPorts& program();
};

struct AudioPlayerParams {
  QString audioUrl;
  QString localFilePath;
  std::function<void()> onPlay;
  std::function<void(double seconds)> onDurationLoaded;
  bool downloadBeforePlay = false;
  bool showSpeedButton = false;
  QString speedAnalyticsEvent;
};

inline constexpr auto kFailedToLoad = "Audio has failed to load";
inline constexpr std::chrono::milliseconds kDeviceDebounce{150};
inline constexpr std::chrono::milliseconds kSettleAfterLoad{500};
inline const QList<double> kSpeeds{0.5, 1.0, 1.5, 2.0};

// What a change of the output devices does to a row's player: the added devices it
// switches to in turn (never "auto", "openal", unnamed ones or those whose description
// holds "cadefault", "teams" or "openal"), the fallback when devices went away (the only
// preferred device, else the second), how many refreshes it sends, and the devices it
// knows afterwards (the preferred list).
struct DeviceChange {
  QList<AudioOutputDevice> switchedTo;
  std::optional<AudioOutputDevice> fallback;
  QList<AudioOutputDevice> removed;
  int refreshes = 0;
  QList<AudioOutputDevice> known;
  // Every device of the new list, the filter's rejects too.
  QList<AudioOutputDevice> seen;
};
// `known` is the preferred list kept from the last change; `seen` every device listed
// before, so that a device the output filter leaves out of `known` (a microphone feed's
// sink, say) is not taken for a new arrival at every later change.
DeviceChange deviceChange(const QList<AudioOutputDevice>& known, const QList<AudioOutputDevice>& now,
                          const QList<AudioOutputDevice>& seen = {});

// "1.0x", "1.5x".
QString speedText(double speed);
// "mm:ss / mm:ss", minutes modulo 60.
QString timeText(std::chrono::milliseconds position, std::chrono::milliseconds length);

// The row's inert placeholder: a spinner (or a play icon) in the button, the slider at
// 0, "00:00 / 00:00" and, with the speed button, "1.0x".
class AudioPlayerLoading : public QWidget {
  Q_OBJECT
 public:
  AudioPlayerLoading(bool showSpeedButton, bool loading, QWidget* parent = nullptr);
  bool isLoading() const { return loading_; }

 private:
  bool loading_;
};

class AudioPlayer : public QWidget {
  Q_OBJECT
 public:
  // Takes `bloc` (it becomes the row's child and is closed with it).
  AudioPlayer(AudioPlayerParams params, AudioPlayerBloc* bloc, AudioPlayerPorts ports = AudioPlayerPorts::program(),
              QWidget* parent = nullptr);
  ~AudioPlayer() override;

  AudioPlayerBloc* bloc() const { return bloc_; }
  media::MediaPlayer* player() const { return player_.get(); }
  bool isInitialised() const { return initialised_; }
  const AudioPlayerParams& params() const { return params_; }

  QAbstractButton* playButton() const { return play_; }
  QSlider* slider() const { return slider_; }
  QString shownTime() const;
  QAbstractButton* speedButton() const { return speed_; }
  // The speed dialog while it is open.
  QWidget* speedDialog() const;

  // What the controls do.
  void togglePlay();
  void seekTo(int seconds);
  void openSpeedDialog();
  void chooseSpeed(double speed);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QCoro::Task<> setUp();
  QCoro::Task<bool> checkFileInCacheAndLoad();
  QCoro::Task<> loadAudio();
  void applyPreference(const QString& json);
  void devicesChanged();
  void takeDevices(const QList<AudioOutputDevice>& now);
  void render(const AudioPlayerState& s);
  void closeSpeedDialog();
  bool mounted() const { return !disposed_; }

  AudioPlayerParams params_;
  AudioPlayerBloc* bloc_;
  AudioPlayerPorts ports_;
  std::unique_ptr<media::MediaPlayer> player_;
  bool started_ = false;
  bool initialised_ = false;
  bool disposed_ = false;
  QList<AudioOutputDevice> known_;
  QList<AudioOutputDevice> seen_;
  // The player has not yet reported the sound server's devices.
  bool awaitingFirstList_ = false;
  // The stored audio settings last applied.
  QString preference_;
  core::time::Timer deviceDebounce_;
  QList<QMetaObject::Connection> listeners_;
  QMetaObject::Connection deviceListener_;
  AudioStatus lastStatus_ = AudioStatus::initial;

  QStackedLayout* stack_ = nullptr;
  AudioPlayerLoading* loading_ = nullptr;
  QAbstractButton* play_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* time_ = nullptr;
  QAbstractButton* speed_ = nullptr;
  QPointer<ModalOverlay> speedDialog_;
  core::Lifetime lifetime_;
};

}  // namespace audio_player

using audio_player::AudioPlayer;
using audio_player::AudioPlayerLoading;
