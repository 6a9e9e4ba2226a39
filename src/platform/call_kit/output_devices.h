#pragma once
// The computer's audio outputs as the desktop plug-in picks them: by the
// description a person reads (what the audio settings send), found among the
// devices of the platform's sound server.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace call_kit {

struct OutputDevice {
  QString id;           // the sound server's name for it ("alsa_output.pci-..." on PulseAudio)
  QString description;  // what a person reads
  bool isBluetooth = false;
  std::shared_ptr<GstDevice> device;  // builds its playback element
};

class OutputDevices {
 public:
  static QList<OutputDevice> list();
  static std::optional<OutputDevice> findByDescription(const QString& description);
  // Whether any microphone (not an output's monitor) is there.
  static bool hasInput();
  // The playback element of a device, or of the default output when none.
  static GstElement* makeSink(const std::optional<OutputDevice>& device);
};

}  // namespace call_kit
