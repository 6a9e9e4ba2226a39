#pragma once
// Peers started by a test must not outlive it: a test process that crashes, is
// killed by a CTest timeout or aborts under a sanitizer runs no destructor, and a
// peer left behind keeps its ports and files. The kernel sends the child a signal
// when the test process dies.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kqtest {

// Call before QProcess::start. SIGTERM lets the peer stop its own workers.
inline void endWithTestProcess(QProcess& process, int signal = SIGTERM) {
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([signal, parent] {
    ::prctl(PR_SET_PDEATHSIG, signal);
    // The parent may already have gone between fork and prctl.
    if (::getppid() != parent) ::_exit(1);
  });
}

}  // namespace kqtest
