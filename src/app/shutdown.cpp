/*
 * Turns SIGINT and SIGTERM into a callback on the event loop and runs the registered clean-up
 * before that loop is asked to exit. A signal crosses as one byte from g_fds[0] to g_fds[1], where
 * the notifier reads it outside the signal handler. The descriptors are global because a plain
 * signal handler has no object to reach them through, so one SignalPipe may exist at a time.
 */
#include "app/shutdown.h"

#include "loggers/app_logger.h"
#include "loggers/my_log_printer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace app {

namespace {
int g_fds[2] = {-1, -1};

std::vector<std::function<void()>>& disposers() {
  static std::vector<std::function<void()>> d;
  return d;
}

extern "C" void onPosixSignal(int sig) {
  const unsigned char b = static_cast<unsigned char>(sig);
  // Only async-signal-safe calls here.
  [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &b, 1);
}
}  // namespace

void addDisposer(std::function<void()> fn) { disposers().push_back(std::move(fn)); }

void shutdownApp() {
  // The list is taken out first, so a second call finds it empty, and a disposer that adds another
  // does not change the vector being walked.
  auto list = std::exchange(disposers(), {});
  for (auto& d : list) {
    try {
      d();
    } catch (const std::exception& e) {
      app_logger::Log::d(QStringLiteral("Main: dispose failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
      app_logger::Log::d(QStringLiteral("Main: dispose failed"));
    }
  }
  app_logger::Log::d(QStringLiteral("Main: shutting down"));
  loggers::MyLogPrinter::flushAll();
  QCoreApplication::exit(0);
}

SignalPipe::SignalPipe(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
    app_logger::Log::e(QStringLiteral("Main: no signal pipe; SIGINT and SIGTERM keep their default"));
    return;
  }
  notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char b = 0;
    if (::read(g_fds[1], &b, 1) == 1 && onSignal_) onSignal_(b);
  });
  struct sigaction sa {};
  sa.sa_handler = onPosixSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

SignalPipe::~SignalPipe() {
  // The default actions come back before the descriptors close, so a late signal does not make the
  // handler write to a closed one.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  delete notifier_;
  for (int& fd : g_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace app
