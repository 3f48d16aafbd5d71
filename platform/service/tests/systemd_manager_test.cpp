/*
 * Checks how the systemd service manager drives systemctl, with a shell script in a temporary
 * folder standing in for systemctl. The fixture points the manager at that script and sets
 * FINDLARK_ROOT to the folder. The script appends each call's arguments to a log file, prints the
 * content of a state file for "show", and while a failure file exists prints that file to stderr
 * and exits with code 1. Calls reads the log and deletes it, so each expectation covers only the
 * calls made since the previous read.
 */
#include "platform/service/systemd_manager.h"

#include "platform/errors.h"
#include "platform/service/service_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace findlark {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string Name = "FindlarkWebServer";

// A systemctl that logs its arguments, answers "show" with the state in a file and
// fails with a message while a failure file exists.
class SystemdManager : public ::testing::Test {
protected:
    SystemdManager() : FRoot("FINDLARK_ROOT", FFolder.Path()), FManager(FFolder / "systemctl") {
        testsupport::WriteFile(FFolder / "systemctl",
                               "#!/bin/sh\n"
                               "echo \"$*\" >> '" + FFolder / "calls" + "'\n"
                               "if [ -e '" + FFolder / "fail" + "' ]; then cat '" + FFolder / "fail" + "' >&2; exit 1; fi\n"
                               "if [ \"$1\" = show ]; then cat '" + FFolder / "state" + "'; fi\n");
        // owner_all gives the owner read, write and execute rights, and the manager needs the
        // execute right to run the script.
        std::filesystem::permissions(FFolder / "systemctl", std::filesystem::perms::owner_all);
        // Every test starts with a service that the fake systemctl reports as inactive.
        SetState("inactive");
    }

    void SetState(const std::string& state) { testsupport::WriteFile(FFolder / "state", state + "\n"); }
    std::string Calls() {
        const std::string calls = testsupport::ReadFile(FFolder / "calls");
        // Deleting the log lets the script's ">>" start a fresh file on the next call.
        std::filesystem::remove(FFolder / "calls");
        return calls;
    }

    TServiceConfig Config() {
        TServiceConfig config;
        config.DisplayName = "Findlark web server";
        config.Command = {"/usr/bin/findlark-webserver"};
        config.StartType = TServiceStartType::stAutomatic;
        return config;
    }

    // Declared first so it is constructed before FRoot and FManager, whose initialisers read its
    // path, and destroyed after them.
    testsupport::TTempDir FFolder;
    testsupport::TScopedEnvironment FRoot;
    TSystemdServiceManager FManager;
};

TEST_F(SystemdManager, RegistrationWritesTheUnitAndTellsSystemd) {
    FManager.CreateService(Name, Config());
    EXPECT_TRUE(std::filesystem::exists(UnitFilePath(Name)));
    // An automatic start type makes registration reload the unit files and then enable the unit.
    EXPECT_EQ(Calls(), "daemon-reload\n--quiet enable FindlarkWebServer.service\n");
    FManager.ChangeStartType(Name, TServiceStartType::stOnDemand);
    EXPECT_EQ(Calls(), "--quiet disable FindlarkWebServer.service\n");
    FManager.ChangeDescription(Name, "Serves the search pages");
    // A description change only needs a reload, not a new enable.
    EXPECT_EQ(Calls(), "daemon-reload\n");
    FManager.DeleteService(Name);
    // Deletion disables the unit first, then removes the file and reloads.
    EXPECT_EQ(Calls(), "--quiet disable FindlarkWebServer.service\ndaemon-reload\n");
    EXPECT_FALSE(std::filesystem::exists(UnitFilePath(Name)));
}

TEST_F(SystemdManager, StatesComeFromActiveState) {
    FManager.CreateService(Name, Config());
    const std::pair<const char*, TServiceState> cases[] = {
        {"active", TServiceState::svRunning},         {"reloading", TServiceState::svRunning},
        {"activating", TServiceState::svStartPending}, {"deactivating", TServiceState::svStopPending},
        {"inactive", TServiceState::svStopped},       {"failed", TServiceState::svStopped},
    };
    for (const auto& [state, expected] : cases) {
        SetState(state);
        EXPECT_EQ(FManager.QueryServiceStatus(Name), expected) << state;
    }
}

TEST_F(SystemdManager, StartWaitsStopDoesNotAndFailuresCarrySystemctlsMessage) {
    FManager.CreateService(Name, Config());
    // Drops the calls made by CreateService so the next check sees only those of StartService.
    Calls();
    FManager.StartService(Name);
    EXPECT_EQ(Calls(), "show --property=ActiveState --value FindlarkWebServer.service\nstart FindlarkWebServer.service\n");
    SetState("active");
    // The fake state never leaves "active", so a stop with no waiting time returns false after
    // sending a non-blocking stop.
    EXPECT_FALSE(FManager.StopService(Name, 0ms));
    EXPECT_THAT(Calls(), HasSubstr("--no-block stop FindlarkWebServer.service\n"));

    // From here every systemctl call fails with "Access denied". The state query is the first to
    // fail, so the error names it and carries systemctl's message without its trailing newline.
    testsupport::WriteFile(FFolder / "fail", "Access denied\n");
    try {
        FManager.StopService(Name, 0ms);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot query the state of the service FindlarkWebServer (systemctl exit code 1): Access denied");
    }
}

TEST_F(SystemdManager, FailedEnableUndoesTheRegistration) {
    // Every systemctl call fails from the start, so registration must throw and leave no unit file
    // behind.
    testsupport::WriteFile(FFolder / "fail", "Failed to enable unit\n");
    EXPECT_THROW(FManager.CreateService(Name, Config()), EOSError);
    EXPECT_FALSE(std::filesystem::exists(UnitFilePath(Name)));
}

}  // namespace
}  // namespace findlark
