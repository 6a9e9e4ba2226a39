/*
 * Defines what the audio settings bloc exchanges with its users: one state value at a time, held
 * in a variant, and a small struct for each request. The test handlers look for the loaded
 * alternative and return without effect when the variant holds another one. To change something
 * they take copyWith() of the loaded state, alter fields and emit the copy, so an emitted state is
 * not edited in place. The microphone test runs as a chain of events from recording to playback,
 * with the recording's URI passed along from the first stop onwards.
 */
#pragma once
// The audio settings holder's states and events.

#include "extensions/device_filters_utils.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// First alternative of AudioSettingState, so a default-constructed state holds this one.
struct AudioSettingInitial {
  bool operator==(const AudioSettingInitial&) const = default;
};
struct AudioSettingLoading {
  bool operator==(const AudioSettingLoading&) const = default;
};
struct AudioSettingLoaded {
  AudioOutputDevice ringDevice;
  AudioOutputDevice outputDevice;
  AudioInputDevice inputDevice;
  // Volumes are fractions; the tests multiply them by 100 for the player, so 0.8 plays at 80.
  double inputVolume = 0.8;
  double outputVolume = 0.8;
  double ringVolume = 0.8;
  bool useSeparateRingDevice = false;
  QList<AudioInputDevice> availableInputDevices;
  QList<AudioOutputDevice> availableOutputDevices;
  QList<AudioOutputDevice> availableRingDevices;
  // The test handlers raise at most one of these two at a time: starting playback clears
  // recording, and a stop or a failure clears both.
  bool isMicTestRecording = false;
  bool isMicTestPlaying = false;
  bool isRingTestPlaying = false;
  int micTestCountdown = 0;
  std::optional<QString> errorMessage;

  // A copy to change: an error travels in exactly one emitted state, so it is dropped
  // unless set again.
  AudioSettingLoaded copyWith() const {
    AudioSettingLoaded c = *this;
    c.errorMessage.reset();
    return c;
  }
  // Devices compare by their own equality (outputs by name), field by field.
  bool operator==(const AudioSettingLoaded& o) const {
    // Not defaulted, because descriptions are compared beside the devices themselves. A new field
    // must be added here by hand, or two states that differ only in it count as equal. The lists
    // compare element by element in order, so a reordered list is a change.
    return ringDevice == o.ringDevice && ringDevice.description == o.ringDevice.description &&
           outputDevice == o.outputDevice && outputDevice.description == o.outputDevice.description &&
           inputDevice == o.inputDevice && inputVolume == o.inputVolume && outputVolume == o.outputVolume &&
           ringVolume == o.ringVolume && useSeparateRingDevice == o.useSeparateRingDevice &&
           availableInputDevices == o.availableInputDevices && availableOutputDevices == o.availableOutputDevices &&
           availableRingDevices == o.availableRingDevices && isMicTestRecording == o.isMicTestRecording &&
           isMicTestPlaying == o.isMicTestPlaying && isRingTestPlaying == o.isRingTestPlaying &&
           micTestCountdown == o.micTestCountdown && errorMessage == o.errorMessage;
  }
};
// Replaces the loaded state altogether, leaving no devices or volumes to read. A failure that
// keeps the settings usable travels in AudioSettingLoaded::errorMessage instead.
struct AudioSettingError {
  QString message;
  bool operator==(const AudioSettingError&) const = default;
};

using AudioSettingState = std::variant<AudioSettingInitial, AudioSettingLoading, AudioSettingLoaded, AudioSettingError>;

// Events.
struct SetDefaultAudioSettingsEvent {
  bool operator==(const SetDefaultAudioSettingsEvent&) const = default;
};
struct InitializeAudioSettingsEvent {
  bool isOnCall = false;
  bool isUserTriggered = false;
  bool operator==(const InitializeAudioSettingsEvent&) const = default;
};
struct ResetAudioSettingsEvent {
  AudioOutputDevice outputDevice;
  bool operator==(const ResetAudioSettingsEvent&) const = default;
};
struct RefreshAudioDevicesEvent {
  bool operator==(const RefreshAudioDevicesEvent&) const = default;
};
struct SetNewAudioSettingsEvent {
  AudioInputDevice inputDevice;
  AudioOutputDevice outputDevice;
  QList<AudioInputDevice> availableInputDevices;
  QList<AudioOutputDevice> availableOutputDevices;
  bool savePrevious = false;
  bool operator==(const SetNewAudioSettingsEvent&) const = default;
};
struct UpdateInputDeviceEvent {
  AudioInputDevice inputDevice;
  bool isOnCall = false;
  bool operator==(const UpdateInputDeviceEvent&) const = default;
};
struct UpdateOutputDeviceEvent {
  AudioOutputDevice outputDevice;
  bool isOnCall = false;
  bool operator==(const UpdateOutputDeviceEvent&) const = default;
};
struct UpdateRingDeviceEvent {
  AudioOutputDevice ringDevice;
  bool operator==(const UpdateRingDeviceEvent&) const = default;
};
struct OnSetNewAudioDevicesOnCall {
  AudioInputDevice inputDevice;
  AudioOutputDevice outputDevice;
  bool isOnCall = false;
  bool operator==(const OnSetNewAudioDevicesOnCall&) const = default;
};
struct UpdateInputVolumeEvent {
  double volume = 0;
  bool operator==(const UpdateInputVolumeEvent&) const = default;
};
struct UpdateOutputVolumeEvent {
  double volume = 0;
  bool fromMixer = false;
  bool operator==(const UpdateOutputVolumeEvent&) const = default;
};
struct UpdateRingVolumeEvent {
  double volume = 0;
  bool playTest = false;
  bool operator==(const UpdateRingVolumeEvent&) const = default;
};
struct StartMicrophoneRecordingTestEvent {
  bool operator==(const StartMicrophoneRecordingTestEvent&) const = default;
};
struct StopMicrophoneRecordingTestEvent {
  // A file URL, or empty when the recorder gave no path or failed to stop.
  QString recordingUri;
  bool operator==(const StopMicrophoneRecordingTestEvent&) const = default;
};
struct StartMicrophonePlaybackTestEvent {
  QString recordingUri;
  // Playback goes to this device, not to the state's current one; onStopMicRecording fills it from
  // the state at that moment.
  AudioOutputDevice outputDevice;
  bool operator==(const StartMicrophonePlaybackTestEvent&) const = default;
};
struct StopMicrophonePlaybackTestEvent {
  QString recordingUri;
  bool operator==(const StopMicrophonePlaybackTestEvent&) const = default;
};
struct TestRingtoneEvent {
  // The test rings on this device, at the ring volume of the loaded state.
  AudioOutputDevice ringDevice;
  bool operator==(const TestRingtoneEvent&) const = default;
};
struct StopRingtoneTestEvent {
  bool operator==(const StopRingtoneTestEvent&) const = default;
};
