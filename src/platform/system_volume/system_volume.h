#pragma once
// The system's output volume (the default output device's, as a fraction of full
// volume) and the volume of this program's microphone streams. Changes made elsewhere
// are announced on the thread that made the object; the object's own settings are not.

#include <QObject>
#include <optional>

namespace platform::system_volume {

class SystemVolume : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~SystemVolume() override;

  // The last volume known of the default output; none until the sound server answered.
  virtual std::optional<double> outputVolume() const = 0;
  // 0.0 to 1.0; values outside are clamped.
  virtual void setOutputVolume(double volume) = 0;
  // The volume of every stream this process records from, and of those it opens later.
  virtual void setAppInputVolume(double volume) = 0;
  virtual std::optional<double> appInputVolume() const = 0;

 Q_SIGNALS:
  // The default output's volume changed, by another program or the default output itself changing.
  void outputVolumeChanged(double volume);
};

}  // namespace platform::system_volume
