#pragma once
// The system volume over the sound server's client library. Its own thread talks to the
// server; what it learns reaches the object's thread as queued calls. Without a server
// it keeps trying to connect once a second and knows no volume meanwhile.

#include "platform/system_volume/system_volume.h"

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

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace platform::system_volume
