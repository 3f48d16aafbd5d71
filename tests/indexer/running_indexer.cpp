/*
 * Start points the test process's environment at the root, launches TIndexerProcess, and throws
 * with the captured output when READY=1 never comes. Stop and the destructor drop both the process
 * and the environment, so Pid gives -1 afterwards.
 */
#include "tests/indexer/running_indexer.h"

#include <stdexcept>

namespace findlark::testsupport {

TRunningIndexer::~TRunningIndexer() {
    if (FProcess) Stop();
}

void TRunningIndexer::Start(const std::map<std::string, std::string>& extra, const std::vector<std::string>& command) {
    FEnvironment = std::make_unique<TScopedEnvironment>(FRoot.ClientEnvironment());
    FProcess = std::make_unique<TIndexerProcess>(FRoot, extra, command);
    if (!FProcess->WaitReady()) throw std::runtime_error("the service did not start: " + ReadFile(FRoot.OutputPath()));
}

pid_t TRunningIndexer::Pid() const { return FProcess ? FProcess->Pid() : -1; }

int TRunningIndexer::Stop() {
    const int status = FProcess->Stop();
    FProcess.reset();
    FEnvironment.reset();
    return status;
}

}  // namespace findlark::testsupport
