#include "platform/url_launcher/process_runner.h"

#include <QMetaObject>
#include <QProcess>
#include <coroutine>

namespace launcher {
namespace {

// Resumes once the process has exited or failed to start. The resumption is
// queued, so the coroutine never ends (and destroys the process) inside one of
// the process's own signals.
class ProcessEnd {
 public:
  explicit ProcessEnd(QProcess& p) : process_(p) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    QObject::connect(&process_, &QProcess::finished, &process_, [this] { resume(); });
    QObject::connect(&process_, &QProcess::errorOccurred, &process_, [this](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) resume();
    });
    process_.start();
  }
  void await_resume() const noexcept {}

 private:
  void resume() {
    if (resumed_) return;
    resumed_ = true;
    QObject::disconnect(&process_, nullptr, &process_, nullptr);
    QMetaObject::invokeMethod(&process_, [h = handle_] { h.resume(); }, Qt::QueuedConnection);
  }

  QProcess& process_;
  std::coroutine_handle<> handle_;
  bool resumed_ = false;
};

}  // namespace

QCoro::Task<ProcessResult> runProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.setStandardInputFile(QProcess::nullDevice());
  ProcessEnd end(process);
  co_await end;

  ProcessResult result;
  result.started = process.error() != QProcess::FailedToStart;
  if (result.started) {
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
  }
  co_return result;
}

}  // namespace launcher
