#pragma once
// Ending the process on SIGINT and SIGTERM. The signal handler only writes the signal
// number into a pipe; the event loop reads it and runs shutdownApp, which disposes what
// was registered, flushes the logs and only then ends the loop with exit code 0.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace app {

// Runs fn at shutdown (disposers run in the order they were added; a failing one is
// logged and the others still run).
void addDisposer(std::function<void()> fn);
// Disposes, writes out the logs and ends the event loop with exit code 0.
void shutdownApp();

class SignalPipe : public QObject {
  Q_OBJECT
 public:
  // Installs the SIGINT and SIGTERM handlers; onSignal runs on the event loop.
  explicit SignalPipe(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~SignalPipe() override;

 private:
  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
