/*
 * Implements the service operations shared by both managers on top of the unit store and the
 * per-service lock, and leaves process control to the subclass through the virtual hooks.
 * Registration changes write or remove the unit file under TServiceLock, then call UnitsChanged
 * and SetEnabled after the lock is released. Start, stop and status read the unit first, so a
 * missing service raises before any of those hooks runs. OpenServiceManager chooses between the
 * systemd and the standalone subclass.
 */
#include "platform/service/service_manager.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/service/service_files.h"
#include "platform/service/service_lock.h"
#include "platform/service/standalone_manager.h"
#include "platform/service/systemd_manager.h"
#include "platform/service/unit_file.h"
#include "platform/service/unit_store.h"

#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace findlark {
namespace {

// StopService checks State at most this often; the last sleep is cut to the time left before the
// deadline.
constexpr auto PollInterval = std::chrono::milliseconds(100);

// systemd counts as running only when /run/systemd/system exists and is a folder; a plain file
// there, or a failed stat, reads as not running.
bool SystemdRuns() {
    struct stat info {};
    return ::stat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

// A test or local root must never reach the machine's own service manager.
bool SystemPathsMoved() { return MapSystemPath("/") != "/"; }

}  // namespace

bool TServiceManager::ServiceExists(const std::string& name) const {
    ValidateServiceName(name);
    return UnitExists(name);
}

void TServiceManager::CreateService(const std::string& name, const TServiceConfig& config) {
    ValidateServiceName(name);
    ValidateServiceConfig(config);
    {
        // The lock makes the existence check and the write one step, so two concurrent creations
        // of the same name cannot both pass the check.
        TServiceLock lock(name);
        if (UnitExists(name))
            throw EOSError(EEXIST, "The service " + name + " is installed already");
        WriteUnit(name, config);
    }
    // These hooks run after the lock scope above has ended; the standalone SetEnabled takes the
    // same lock itself.
    try {
        UnitsChanged();
        SetEnabled(name, config.StartType == TServiceStartType::stAutomatic);
    } catch (...) {
        // No half-registered service: the registration goes again.
        try {
            // Errors of the cleanup are swallowed so that the original exception, not a cleanup
            // failure, reaches the caller.
            TServiceLock lock(name);
            RemoveUnit(name);
        } catch (...) {
        }
        try {
            UnitsChanged();
        } catch (...) {
        }
        throw;
    }
}

void TServiceManager::DeleteService(const std::string& name) {
    // Reading first raises for a missing service and keeps the configuration, which Stopped still
    // needs after the unit file is gone.
    const TServiceConfig config = ReadUnit(name);
    // The unit is disabled while it still exists; the order is disable, remove the file, reload.
    SetEnabled(name, false);
    {
        TServiceLock lock(name);
        RemoveUnit(name);
    }
    UnitsChanged();
    // The standalone Stopped removes leftover run records only when no matching process remains,
    // so a service still running keeps its pid file.
    Stopped(name, config);
}

TServiceConfig TServiceManager::QueryServiceConfig(const std::string& name) const { return ReadUnit(name); }

void TServiceManager::ChangeStartType(const std::string& name, TServiceStartType startType) {
    ReadUnit(name);  // raises when it is not installed or unreadable
    SetEnabled(name, startType == TServiceStartType::stAutomatic);
}

void TServiceManager::ChangeDescription(const std::string& name, const std::string& description) {
    {
        // Reading, changing and writing under one lock keeps a concurrent change to the same unit
        // from being lost.
        TServiceLock lock(name);
        TServiceConfig config = ReadUnit(name);
        config.Description = description;
        WriteUnit(name, config);
    }
    UnitsChanged();
}

void TServiceManager::StartService(const std::string& name) {
    const TServiceConfig config = ReadUnit(name);
    // Anything but stopped, including start pending or stop pending, counts as already running.
    if (State(name, config) != TServiceState::svStopped)
        throw EOSError(EALREADY, "The service " + name + " is already running");
    Start(name, config);
}

bool TServiceManager::StopService(const std::string& name, std::chrono::milliseconds wait) {
    const TServiceConfig config = ReadUnit(name);
    // Skipped when already stopped, so stopping a stopped service sends nothing and is no error.
    if (State(name, config) != TServiceState::svStopped)
        RequestStop(name, config);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // State is checked before the deadline, so even a zero wait returns true for a service
        // that is already stopped.
        if (State(name, config) == TServiceState::svStopped) {
            Stopped(name, config);
            return true;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        // Example: a 250 ms wait sleeps 100 ms, 100 ms, then the 50 ms left, and one last State
        // check follows.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, PollInterval));
    }
}

TServiceState TServiceManager::QueryServiceStatus(const std::string& name) const {
    return State(name, ReadUnit(name));
}

std::unique_ptr<TServiceManager> OpenServiceManager() {
    // Both conditions must hold: a moved root gets the standalone manager even where systemd runs.
    if (SystemdRuns() && !SystemPathsMoved())
        return std::make_unique<TSystemdServiceManager>();
    return std::make_unique<TStandaloneServiceManager>();
}

}  // namespace findlark
