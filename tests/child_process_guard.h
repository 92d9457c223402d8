#pragma once
// A server that a test starts ends with the test, on every exit path: a test that aborts
// (an assertion, a sanitizer report, the runner's time limit) runs no destructor, so the
// kernel is asked to signal the child when the test process dies.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

inline void EndWithThisProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test may have died between the fork and the prctl.
        if (::getppid() != parent)
            ::_exit(1);
    });
}
