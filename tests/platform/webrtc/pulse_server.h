#pragma once
// A private PulseAudio server for one test: its own runtime folder and socket, with
// the null sinks and sine sources the test asks for. The process environment points
// libpulse at it (PULSE_SERVER) while it lives.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kqtest {

// pactl against the server PULSE_SERVER names: the module index for load-module, 0 for
// any other command that succeeded, or -1.
int pactl(const QStringList& arguments, QString* output = nullptr);
// A null sink (a speaker that plays to nothing; its monitor hears what it plays).
int loadNullSink(const QString& name, const QString& description);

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
