#pragma once
// The service manager where systemd runs: unit files as the standalone runner
// keeps them, every other call through systemctl.

#include "platform/service/service_manager.h"

#include <initializer_list>

namespace findlark {

class TSystemdServiceManager : public TServiceManager {
public:
    // systemctl: the program to call, looked up in PATH when it has no "/".
    explicit TSystemdServiceManager(std::string systemctl = "systemctl");

protected:
    void UnitsChanged() override;
    void SetEnabled(const std::string& name, bool enabled) override;
    void Start(const std::string& name, const TServiceConfig& config) override;
    void RequestStop(const std::string& name, const TServiceConfig& config) override;
    TServiceState State(const std::string& name, const TServiceConfig& config) const override;
    void Stopped(const std::string&, const TServiceConfig&) override {}

private:
    // Runs systemctl with the arguments and returns its output; raises an
    // EOSError with systemctl's own message when it fails.
    std::string Systemctl(std::initializer_list<std::string> arguments, const std::string& failure) const;

    std::string FSystemctl;
};

}  // namespace findlark
