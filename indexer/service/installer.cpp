/*
 * Installs and removes the service from the command line. InstallService and UninstallService open
 * the service manager, check whether the service is registered, and run this program again with
 * "/INSTALL" or "/UNINSTALL" plus "/SILENT". RunFrameworkSwitches acts on the Install and Silent
 * flags: it registers or deletes the service through the module. Before removal, UninstallService
 * stops a running service by polling its status. Problems are written to standard error, and the
 * manager-level entry points return 1 only when the manager cannot be opened.
 */
#include "indexer/service/installer.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "indexer/core/globals.h"
#include "platform/program_path.h"
#include "platform/service/process.h"

namespace findlark::indexer {
namespace {

// A child run may take up to 30 s. A longer run is only warned about, and the caller still returns
// 0.
constexpr auto kChildTimeout = std::chrono::milliseconds(30000);
constexpr auto kStopTimeout = std::chrono::milliseconds(30000);
// With a 500 ms poll and a 30 s limit, the status is queried about 61 times before the stop is
// given up.
constexpr auto kStopPoll = std::chrono::milliseconds(500);

void Warning(const std::string& text) { std::cerr << text << std::endl; }

std::unique_ptr<TServiceManager> OpenManagerOrWarn() {
    try {
        return OpenServiceManager();
    } catch (const std::exception& error) {
        Warning(std::string("Unable to open the Service Control Manager (") + error.what() + ")");
        return nullptr;
    }
}

// Runs this program with the switch and "/SILENT"; the child's exit code is not
// examined.
void RunSelf(const char* switchName, const std::string& failure) {
    const TProcessResult result = RunProcessAndWait({ProgramPath(), switchName, "/SILENT"}, kChildTimeout);
    if (result.Outcome == TProcessOutcome::poNotStarted) Warning(failure);
    if (result.Outcome == TProcessOutcome::poTimedOut) Warning(failure + " (operation timed out)");
}

// Sends the stop control and waits for the service to report it stopped.
void StopRunningService(TServiceManager& manager) {
    try {
        // A wait of zero only sends the stop control. The loop below does the waiting so that it
        // can warn on a timeout.
        manager.StopService(kServiceName, std::chrono::milliseconds(0));
    } catch (const std::exception& error) {
        Warning(std::string("Unable to open service (") + error.what() + ")");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (manager.QueryServiceStatus(kServiceName) != TServiceState::svStopped) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Warning("Unable to stop the service");
            return;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
}

}  // namespace

int InstallService() {
    const auto manager = OpenManagerOrWarn();
    if (!manager) return 1;
    // A service that is already registered counts as success, and no child is run.
    if (manager->ServiceExists(kServiceName)) return 0;
    RunSelf("/INSTALL", "Unable to install the service");
    return 0;
}

int UninstallService() {
    const auto manager = OpenManagerOrWarn();
    if (!manager) return 1;
    if (!manager->ServiceExists(kServiceName)) return 0;
    // Only a running service is stopped; in any other state it goes straight to removal.
    if (manager->QueryServiceStatus(kServiceName) == TServiceState::svRunning) {
        StopRunningService(*manager);
        // Removal goes ahead even when the service still runs; the warning is the only difference.
        if (manager->QueryServiceStatus(kServiceName) == TServiceState::svRunning)
            Warning("Unable to stop the service");
    }
    RunSelf("/UNINSTALL", "Unable to uninstall the service");
    return 0;
}

int RunFrameworkSwitches(TFindlark& module, const TCommandLine& line) {
    try {
        const auto manager = OpenServiceManager();
        if (line.Install) {
            manager->CreateService(kServiceName, module.RegistrationConfig());
            // If the step after registration fails, the registration is deleted so that no
            // half-installed service remains. The error is then rethrown to the outer handler,
            // which returns 1.
            try {
                module.ServiceAfterInstall(*manager);
            } catch (...) {
                manager->DeleteService(kServiceName);
                throw;
            }
            if (!line.Silent) std::cout << "Service installed successfully" << std::endl;
        } else {
            manager->DeleteService(kServiceName);
            // ServiceAfterUninstall runs only after DeleteService succeeded, because an exception
            // from the deletion skips it.
            module.ServiceAfterUninstall();
            if (!line.Silent) std::cout << "Service uninstalled successfully" << std::endl;
        }
        return 0;
    } catch (const std::exception& error) {
        // In silent mode a failure leaves only exit status 1, which RunSelf in the parent does not
        // examine.
        if (!line.Silent) Warning(error.what());
        return 1;
    }
}

}  // namespace findlark::indexer
