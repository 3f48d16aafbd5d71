#include "indexer/service/service_runner.h"

#include <signal.h>

#include "platform/service/notify.h"

namespace findlark::indexer {
namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t signals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writes to a peer that went away are errors of the write, not the end of
    // the service.
    ::signal(SIGPIPE, SIG_IGN);
}

int RunService(TFindlark& module) {
    if (!module.ServiceStart()) return 1;
    NotifyReady();
    const sigset_t signals = StopSignals();
    int received = 0;
    while (::sigwait(&signals, &received) != 0) {
    }
    NotifyStopping();
    module.ServiceStop();
    return 0;
}

}  // namespace findlark::indexer
