#pragma once
// A started service for tests that talk to its pipes: the root, the running program,
// and the test process's own environment pointed at the root, so that clients find
// the service's sockets and port. Stopping it checks the exit status.

#include <memory>

#include "tests/indexer/indexer_process.h"
#include "tests/support/scoped_environment.h"

namespace findlark::testsupport {

class TRunningIndexer {
public:
    // Prepare the root (hive, database) through Root() before calling Start.
    TRunningIndexer() = default;
    ~TRunningIndexer();

    TIndexerRoot& Root() { return FRoot; }
    const TIndexerRoot& Root() const { return FRoot; }
    // Starts the service (through the command when one is given) and waits until it
    // is ready; raises when it is not.
    void Start(const std::map<std::string, std::string>& extra = {}, const std::vector<std::string>& command = {});
    // Stops it; the exit status.
    int Stop();
    // The running service's process.
    pid_t Pid() const;

private:
    TIndexerRoot FRoot;
    std::unique_ptr<TIndexerProcess> FProcess;
    std::unique_ptr<TScopedEnvironment> FEnvironment;
};

}  // namespace findlark::testsupport
