#pragma once
// The body of the audio settings page and of the in-call audio sheet: a progress
// indicator while the devices load, the error view, or the settings column (devices,
// volumes, tests). Built from the holder's states, it sends the holder's events. The
// column is made once and its controls follow later states in place, so a slider being
// dragged is never rebuilt under the pointer. The compact form (the sheet) has no
// microphone test and no ring device.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <variant>

class QSlider;
class QStackedLayout;
class QVBoxLayout;
class QScrollArea;

using AudioSettingsViewEvent =
    std::variant<InitializeAudioSettingsEvent, UpdateInputDeviceEvent, UpdateOutputDeviceEvent, UpdateRingDeviceEvent,
                 UpdateInputVolumeEvent, UpdateOutputVolumeEvent, UpdateRingVolumeEvent,
                 StartMicrophoneRecordingTestEvent, TestRingtoneEvent, StopRingtoneTestEvent>;

class AudioSettingsView : public QWidget {
  Q_OBJECT
 public:
  using Send = std::function<void(const AudioSettingsViewEvent&)>;

  AudioSettingsView(bool isCompact, bool isOnCall, Send send, QWidget* parent = nullptr);
  // A view fed by the holder: its current state now, each later one as it comes.
  static AudioSettingsView* over(AudioSettingBloc* bloc, bool isCompact, bool isOnCall, QWidget* parent = nullptr);
  // Events into the holder (nothing once it has gone).
  static Send sendTo(AudioSettingBloc* bloc);

  bool isCompact() const { return isCompact_; }
  bool isOnCall() const { return isOnCall_; }
  void setState(const AudioSettingState& state);

  // The error snack bar while it shows, else null.
  QLabel* snackBar() const { return snack_; }

  // A device selector's entries: the list without repeats, the current device last
  // when the list lacks it.
  static QList<AudioInputDevice> entries(const QList<AudioInputDevice>& list, const AudioInputDevice& current);
  static QList<AudioOutputDevice> entries(const QList<AudioOutputDevice>& list, const AudioOutputDevice& current);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Selector;
  struct Slider;
  void buildColumn();
  void showLoaded(const AudioSettingLoaded& s);
  void showSnack(const QString& message);
  void placeSnack();
  void updateMicButton(const AudioSettingLoaded& s);
  void updateRingButton(const AudioSettingLoaded& s);

  bool isCompact_;
  bool isOnCall_;
  Send send_;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* error_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::unique_ptr<Selector> input_, output_, ring_;
  std::unique_ptr<Slider> inputVolume_, outputVolume_, ringVolume_;
  QWidget* micButton_ = nullptr;
  QWidget* ringButton_ = nullptr;
  // What the buttons show now, so a state that changes nothing there keeps them (and
  // the count-down inside) as they are.
  int micMode_ = -1;
  int ringMode_ = -1;
  std::optional<AudioSettingLoaded> last_;
  QPointer<QLabel> snack_;
  core::time::Timer snackTimer_;

 public:
  ~AudioSettingsView() override;
};
