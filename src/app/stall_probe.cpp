/*
 * Measures how late the event loop gets to a short repeating timer and lets a driver process
 * control the program over standard input. One Probe object, a child of the application, owns the
 * timer, the record of beats and the input reader. It lives on one thread's event loop, so a long
 * action or a slow write shows up as a late beat in its own record. Installation has to come
 * before actions are registered, because registration needs the object to exist.
 */
#include "app/stall_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace app::stall_probe {

namespace {

constexpr int kBeatMs = 4;

double monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

struct Beat {
  double at;
  float lateMs;
};

class Probe final : public QObject {
 public:
  explicit Probe(bool heartbeat) : QObject(QCoreApplication::instance()) {
    if (heartbeat) {
      // Room for 65536 beats, about 262 s at 4 ms each, before the vector must grow and copy in
      // the middle of a measurement.
      beats_.reserve(1 << 16);
      timer_.setTimerType(Qt::PreciseTimer);
      timer_.setSingleShot(true);
      connect(&timer_, &QTimer::timeout, this, [this] { beat(); });
      armed_ = monotonicMs();
      timer_.start(kBeatMs);
    }
    stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdin_, &QSocketNotifier::activated, this, [this] { readCommands(); });
  }

  QHash<QString, std::function<void(const QString&)>> actions;

 private:
  void beat() {
    const double now = monotonicMs();
    // Lateness is the time since the last arming less the 4 ms asked for. Armed at 1000.0 and run
    // at 1010.5 gives 6.5; a beat that comes early counts as 0.
    beats_.push_back({now, float(std::max(0.0, now - armed_ - kBeatMs))});
    armed_ = now;
    timer_.start(kBeatMs);
  }

  void readCommands() {
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // At end of input the descriptor stays readable, so a notifier left on would fire on every
    // turn of the loop.
    if (n <= 0) {
      stdin_->setEnabled(false);  // the driver is gone; the heartbeat goes on
      return;
    }
    pending_.append(buf, int(n));
    int nl;
    // One read may hold several lines or end inside one. "dump /tmp/a\nfo" runs the dump and keeps
    // "fo" until its newline arrives.
    while ((nl = pending_.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(pending_.left(nl)).trimmed();
      pending_.remove(0, nl + 1);
      if (!line.isEmpty()) run(line);
    }
  }

  void run(const QString& line) {
    const int space = line.indexOf(u' ');
    const QString name = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : line.mid(space + 1);
    if (name == QStringLiteral("dump")) {
      dump(argument);
      return;
    }
    const auto it = actions.constFind(name);
    if (it == actions.constEnd()) {
      answer(QStringLiteral("unknown command ") + name);
      return;
    }
    // Answered before the action starts, so the driver has the line even while the action holds
    // the loop.
    answer(QStringLiteral("running ") + name);
    it.value()(argument);
  }

  void dump(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      answer(QStringLiteral("cannot write ") + path);
      return;
    }
    QByteArray out;
    out.reserve(int(beats_.size()) * 24);
    for (const Beat& b : beats_) out += QByteArray::number(b.at, 'f', 3) + ' ' + QByteArray::number(b.lateMs, 'f', 3) + '\n';
    f.write(out);
    f.close();
    answer(QStringLiteral("dumped ") + path);
  }

  QTimer timer_;
  double armed_ = 0;
  std::vector<Beat> beats_;
  QSocketNotifier* stdin_ = nullptr;
  QByteArray pending_;
};

Probe*& instance() {
  static Probe* p = nullptr;
  return p;
}

}  // namespace

bool requested() { return !qEnvironmentVariableIsEmpty("KQ_STALL_PROBE"); }

void installFromEnvironment() {
  if (!requested() || instance() || !QCoreApplication::instance()) return;
  // "commands" takes commands without the heartbeat (for figures the heartbeat would
  // disturb, such as the idle CPU).
  instance() = new Probe(qEnvironmentVariable("KQ_STALL_PROBE") != QStringLiteral("commands"));
  answer(QStringLiteral("ready"));
}

// Without an installed probe the action is dropped, not kept for later. A second action under the
// same name replaces the first.
void registerAction(const QString& name, std::function<void(const QString&)> action) {
  if (instance()) instance()->actions.insert(name, std::move(action));
}

void answer(const QString& text) {
  std::printf("probe: %s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace app::stall_probe
