/*
 * Drives systemd by running systemctl for each hook, turns a nonzero exit into EOSError with EIO
 * and systemctl's trimmed output, and maps the ActiveState property onto TServiceState. Unit files
 * are not touched here; the base class writes them and UnitsChanged makes systemd reload them.
 */
#include "platform/service/systemd_manager.h"

#include "platform/errors.h"
#include "platform/service/process.h"

#include <cerrno>

namespace findlark {
namespace {

// Example: "FindlarkTest" becomes "FindlarkTest.service".
std::string UnitName(const std::string& name) { return name + ".service"; }

std::string TrimmedOutput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

TSystemdServiceManager::TSystemdServiceManager(std::string systemctl) : FSystemctl(std::move(systemctl)) {}

std::string TSystemdServiceManager::Systemctl(std::initializer_list<std::string> arguments,
                                              const std::string& failure) const {
    std::vector<std::string> command{FSystemctl};
    // The program comes first, then the arguments in the given order.
    command.insert(command.end(), arguments);
    const TProcessOutput output = RunProcessForOutput(command);
    if (output.ExitCode != 0) {
        std::string message = failure + " (systemctl exit code " + std::to_string(output.ExitCode) + ")";
        // systemctl's output is appended to the message only when something is left after
        // trimming.
        if (const std::string text = TrimmedOutput(output.Text); !text.empty())
            message += ": " + text;
        throw EOSError(EIO, message);
    }
    return output.Text;
}

void TSystemdServiceManager::UnitsChanged() {
    Systemctl({"daemon-reload"}, "Cannot reload the systemd configuration");
}

void TSystemdServiceManager::SetEnabled(const std::string& name, bool enabled) {
    // --quiet keeps systemctl from printing the links it creates or removes.
    Systemctl({"--quiet", enabled ? "enable" : "disable", UnitName(name)},
              std::string("Cannot ") + (enabled ? "enable" : "disable") + " the service " + name);
}

void TSystemdServiceManager::Start(const std::string& name, const TServiceConfig&) {
    // Waits, as the standalone runner does, until the service runs or failed.
    Systemctl({"start", UnitName(name)}, "Cannot start the service " + name);
}

void TSystemdServiceManager::RequestStop(const std::string& name, const TServiceConfig&) {
    // --no-block returns without waiting for the stop job; StopService then polls State until the
    // deadline.
    Systemctl({"--no-block", "stop", UnitName(name)}, "Cannot stop the service " + name);
}

TServiceState TSystemdServiceManager::State(const std::string& name, const TServiceConfig&) const {
    // --value prints only the value, e.g. "active", without the "ActiveState=" prefix, and the
    // trailing newline is trimmed.
    const std::string state = TrimmedOutput(Systemctl({"show", "--property=ActiveState", "--value", UnitName(name)},
                                                      "Cannot query the state of the service " + name));
    if (state == "active" || state == "reloading")
        return TServiceState::svRunning;
    if (state == "activating")
        return TServiceState::svStartPending;
    if (state == "deactivating")
        return TServiceState::svStopPending;
    // Example: "failed" and "inactive" both map to stopped, as does any unknown state.
    return TServiceState::svStopped;  // inactive, failed, or a state systemd adds later
}

}  // namespace findlark
