#pragma once
// The system volume over the sound server's client library. Its own thread talks to the
// server; what it learns reaches the object's thread as queued calls. Without a server
// it keeps trying to connect once a second and knows no volume meanwhile.

#include "platform/system_volume/system_volume.h"

#include <QList>
#include <QString>
#include <memory>

namespace platform::system_volume {

class PulseSystemVolume final : public SystemVolume {
  Q_OBJECT
 public:
  // The client name the sound server shows for this connection.
  explicit PulseSystemVolume(const QString& clientName = QStringLiteral("Kestrelio volume"), QObject* parent = nullptr);
  ~PulseSystemVolume() override;

  std::optional<double> outputVolume() const override;
  void setOutputVolume(double volume) override;
  void setAppInputVolume(double volume) override;
  std::optional<double> appInputVolume() const override;

  // Connected and the default output's volume read.
  bool isReady() const;

  // An output of the sound server, named as the media player names it: "auto" first,
  // then "pulse/<sink>" with the sink's description. Listing them here spares the
  // settings a media player (and its library's codec stack) only to learn the names.
  struct OutputDevice {
    QString name;
    QString description;
    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
  };
  // None until the server listed its outputs; the last list while the server is gone.
  std::optional<QList<OutputDevice>> outputDevices() const;
  // The first connection failed: no sound server when the object was made (the object
  // goes on trying; a later list is announced as usual).
  bool soundServerMissing() const;

 Q_SIGNALS:
  // The outputs were listed (first, or after one came or went), or the first connection failed.
  void outputDevicesChanged();

 public:

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace platform::system_volume
