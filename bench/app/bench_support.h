#pragma once
// What the program-level benchmarks share: a fresh home per run, the benchmark's stored
// data, an X server of the run's own, the process tree of the program and its memory,
// the local stack, and signing the demo account in ahead of a start.

#include <QProcess>
#include <QString>
#include <QStringList>

#include "pulse_server.h"

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace kqbench {

inline constexpr int kContacts = 20'000;

// HOME and the XDG folders point into `home` (created as needed).
void setFreshHome(const QString& home);

// Stores the benchmark's data in the client's database files under the current HOME:
// the calls and voicemails always, the contacts when asked.
void fillStorage(bool withContacts);

// The process and its children, recursively, from /proc.
std::vector<pid_t> tree(pid_t root);
double rssMiB(const std::vector<pid_t>& pids);
// Shared pages counted once across the processes that share them.
double pssMiB(const std::vector<pid_t>& pids);
double cpuTicks(const std::vector<pid_t>& pids);
double median(std::vector<double> v);

// CLOCK_MONOTONIC in milliseconds: the same clock in every process of the machine.
double monotonicMs();

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  const QString& display() const { return display_; }

 private:
  QProcess process_;
  QString display_;
};

// A desktop session's sound server for one start: PulseAudio with speakers and a
// microphone, which the environment points the started programs at while it lives.
// Empty when the server did not start (the error is printed).
std::unique_ptr<kqtest::PulseServer> startSoundSession();

// Waits for the first top-level window that is mapped (not a menu or tooltip).
class MapWatch {
 public:
  explicit MapWatch(const QString& display);
  ~MapWatch();
  bool ok() const { return ok_; }
  bool mappedWithin(qint64 ms, const std::function<bool()>& alive);

 private:
  xcb_connection_t* conn_ = nullptr;
  bool ok_ = false;
};

// The local stack of scripts/local_stack.sh, up for the life of this object.
class LocalStack {
 public:
  LocalStack();
  ~LocalStack();
  bool ready() const { return ready_; }
  QString configFile() const;
  QString stateDir() const;
  // The GraphQL simulator's control port (0 when unknown).
  int graphqlControlPort() const;

 private:
  QString dir_;
  QProcess process_;
  bool ready_ = false;
};

// Signs the demo account in over HTTP and stores the token where the client looks for it,
// in the client's format: the next start of the client is a signed-in start. Runs in
// this process; call it in a child (the Secret Service is reached over the run's bus,
// and a process keeps the first session bus it connected to). 0 on success.
int storeSignedInToken(const QString& configFile);

// Runs this benchmark's own executable with the arguments (a child for the steps above).
bool runSelf(const QStringList& arguments);
// In such a child: runs the step its arguments name ("--sign-in <config>", "--fill",
// "--fill-no-contacts") and gives the exit code; none when they name no step.
std::optional<int> runChildStep(const QStringList& arguments);

// The program started the way the benchmarks start it: its own session, ended with the
// benchmark, the local stack's configuration, the X display of the run; under the tool
// of setWrapper when one is set.
void prepareClient(QProcess& p, const QString& program, const QStringList& arguments, const QString& configFile,
                   const QList<std::pair<QString, QString>>& extraEnvironment = {});

// A tool the program runs under (a profiler): its words, "%r" standing for a number the
// benchmark gives each start (setWrapperRun). Empty: none.
void setWrapper(const QString& command);
void setWrapperRun(int run);

// The client's standard output, read as it comes: the probe's answers and the log lines.
class ClientOutput {
 public:
  explicit ClientOutput(QProcess& p) : p_(p) {}
  // Waits until a line containing `text` has come, since `from` (a position in all()).
  std::optional<QByteArray> waitForLine(const QByteArray& text, qint64 ms, qsizetype from = 0);
  void drain() { all_ += p_.readAllStandardOutput(); }
  qsizetype size() const { return all_.size(); }
  const QByteArray& all() const { return all_; }

 private:
  QProcess& p_;
  QByteArray all_;
};


// The provider's form filled and sent by a script in the sign-in page's web view (the
// probe's command channel), then its consent page confirmed, until the home screen
// shows. False when it does not within `ms`.
bool signInThroughPage(QProcess& p, ClientOutput& out, qint64 ms);

// SIGTERM to the program's session, SIGKILL when it does not end.
void endClient(QProcess& p);

}  // namespace kqbench
