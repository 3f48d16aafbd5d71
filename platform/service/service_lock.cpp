/*
 * Takes the per-service file lock, first creating the run folder that holds the lock files.
 */
#include "platform/service/service_lock.h"

#include "platform/paths.h"
#include "platform/service/service_files.h"

namespace findlark {

TServiceLock::TServiceLock(const std::string& name) : FLock(Prepare(name)) {}

std::string TServiceLock::Prepare(const std::string& name) {
    ForceDirectories(RunFolderPath());
    return ServiceLockPath(name);
}

}  // namespace findlark
