#pragma once
// A private PulseAudio server for one test: its own runtime folder and socket, with
// the null sinks and sine sources the test asks for. The process environment points
// libpulse at it (PULSE_SERVER) while it lives.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kqtest {

class PulseServer {
 public:
  PulseServer();
  ~PulseServer();
  bool started() const { return started_; }
  QString log() const;

  // A microphone that hears a steady sine wave.
  // pactl with the given arguments; the module index for load-module, or -1.
  int pactl(const QStringList& arguments, QString* output = nullptr);
  int addNullSink(const QString& name, const QString& description);
  // The tone plays into a null sink (the feed) whose description is the source's with
  // " (feed)" unless given.
  int addSineSource(const QString& name, const QString& description, int frequency,
                    const QString& feedDescription = QString());
  bool unloadModule(int index);

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  QByteArray previousServer_;
  bool started_ = false;
};

}  // namespace kqtest
