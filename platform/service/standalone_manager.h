#pragma once
// The service manager where systemd does not run: it keeps the unit files as
// systemd would and runs the services itself (see service_manager.h).

#include "platform/service/service_manager.h"

#include <sys/types.h>

namespace findlark {

class TReadyListener;

class TStandaloneServiceManager : public TServiceManager {
public:
    // startTimeout bounds the wait for READY=1 of a Type=notify service, as
    // systemd's TimeoutStartSec (90 s by default) does.
    explicit TStandaloneServiceManager(std::chrono::milliseconds startTimeout = std::chrono::seconds(90));

protected:
    void UnitsChanged() override {}
    void SetEnabled(const std::string& name, bool enabled) override;
    void Start(const std::string& name, const TServiceConfig& config) override;
    void RequestStop(const std::string& name, const TServiceConfig& config) override;
    TServiceState State(const std::string& name, const TServiceConfig& config) const override;
    void Stopped(const std::string& name, const TServiceConfig& config) override;

private:
    pid_t Spawn(const std::string& name, const TServiceConfig& config, const std::string& notifySocket);
    void AwaitReady(const std::string& name, const TServiceConfig& config, pid_t pid, TReadyListener& listener);

    std::chrono::milliseconds FStartTimeout;
};

}  // namespace findlark
