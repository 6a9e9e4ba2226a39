#pragma once
// Keeps a call's sound-server streams on the devices the program chose for them.
//
// PulseAudio (and PipeWire's server for its clients) lets a stream opened on the
// server's default device follow the default: when another device becomes the default
// (a display that wakes, a headset that connects, a desktop that picks the newest
// device), the call's playback and capture move there, though the program asked for a
// device by name and its own device rules chose to keep it. The streams this program
// marks are moved back to the device chosen for them.

#include <memory>
#include <string>

namespace webrtc::gst {

class CallStreamKeeper {
 public:
  // The stream property that marks a call's playback; the chosen output is the one it
  // is kept on.
  static constexpr const char* kPlaybackKey = "kestrelio.call.playback";
  // The stream property that marks a call's capture, with the source it was opened on.
  static constexpr const char* kCaptureKey = "kestrelio.call.capture";

  // Connects to the sound server in the background; without one it does nothing.
  CallStreamKeeper();
  ~CallStreamKeeper();
  CallStreamKeeper(const CallStreamKeeper&) = delete;
  CallStreamKeeper& operator=(const CallStreamKeeper&) = delete;

  // The sink the marked playback is kept on; empty: it follows the server's default.
  void setOutput(const std::string& sinkName);

  // What the sound server's callbacks share with the program's thread.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace webrtc::gst
