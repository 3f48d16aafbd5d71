#pragma once
// The service control manager: registers, removes, configures, starts and stops
// services and reports their state. Services are systemd units
// (/etc/systemd/system/<name>.service, enabled = automatic start). Where systemd
// runs, the calls go to systemctl; elsewhere (containers, CI, any FINDLARK_ROOT)
// a standalone runner manages the same unit files itself:
//
// - start runs ExecStart detached (own session, working folder "/", input from
//   /dev/null, output appended to /var/log/findlark/<name>.out, the caller's
//   environment) and records its pid in /run/findlark/<name>.pid;
// - a Type=notify service gets NOTIFY_SOCKET=/run/findlark/<name>.notify and is
//   "start pending" until it sends READY=1 there; the start waits for that, as
//   "systemctl start" does, and fails when the program ends first or stays silent
//   past the start timeout (it is then killed). Other services run at once;
// - stop sends SIGTERM and marks the service "stop pending" until it has ended;
// - a pid file whose process is gone, or whose pid now belongs to another
//   program, reads as stopped.
//
// Errors are EOSError (with the errno value) or findlark::Exception with a text
// that names the service.

#include "platform/service/service_types.h"

#include <chrono>
#include <memory>
#include <string>

namespace findlark {

class TServiceManager {
public:
    virtual ~TServiceManager() = default;
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    bool ServiceExists(const std::string& name) const;
    // Registers a service that does not exist yet, enabled for automatic start
    // when the configuration says so.
    void CreateService(const std::string& name, const TServiceConfig& config);
    // Removes the unit file and disables it. Stopping it first is the caller's job.
    void DeleteService(const std::string& name);
    TServiceConfig QueryServiceConfig(const std::string& name) const;
    void ChangeStartType(const std::string& name, TServiceStartType startType);
    void ChangeDescription(const std::string& name, const std::string& description);

    // Starts a stopped service and returns when it runs. Raises when it is not
    // stopped or does not come up.
    void StartService(const std::string& name);
    // Asks the service to stop and waits up to wait for it to have stopped (zero:
    // returns at once). True when it is stopped; a stopped service stays so.
    bool StopService(const std::string& name, std::chrono::milliseconds wait);
    TServiceState QueryServiceStatus(const std::string& name) const;

protected:
    TServiceManager() = default;

    // After unit files were written or removed.
    virtual void UnitsChanged() = 0;
    virtual void SetEnabled(const std::string& name, bool enabled) = 0;
    virtual void Start(const std::string& name, const TServiceConfig& config) = 0;
    // Sends the stop request without waiting.
    virtual void RequestStop(const std::string& name, const TServiceConfig& config) = 0;
    virtual TServiceState State(const std::string& name, const TServiceConfig& config) const = 0;
    // After the service was seen stopped, and after it was deleted.
    virtual void Stopped(const std::string& name, const TServiceConfig& config) = 0;
};

// The manager of this machine: systemd when it runs and FINDLARK_ROOT does not
// move the system paths, the standalone runner otherwise.
std::unique_ptr<TServiceManager> OpenServiceManager();

}  // namespace findlark
