#pragma once
// A private PipeWire sound server for one test, as a current desktop runs it: pipewire,
// its session manager (wireplumber, on a D-Bus session of its own) and its PulseAudio
// server (pipewire-pulse), all in their own runtime folder. The process environment
// points libpulse at it (PULSE_SERVER) while it lives, so the program's PulseAudio
// streams and pactl talk to it as they talk to PulseAudio.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kqtest {

class PipeWireServer {
 public:
  // `pulseProperties`: lines for the pulse.properties section of the PulseAudio server's
  // configuration (pipewire-pulse.conf.d), as a user or a distribution sets them.
  explicit PipeWireServer(const QString& pulseProperties = QString());
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  // The programs are installed (the tests that need them skip where they are not).
  static bool installed();
  bool started() const { return started_; }
  QString log() const;

 private:
  bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env);

  QTemporaryDir dir_;
  std::vector<std::unique_ptr<QProcess>> processes_;  // in the order they started
  QByteArray previousServer_;
  bool started_ = false;
};

}  // namespace kqtest
