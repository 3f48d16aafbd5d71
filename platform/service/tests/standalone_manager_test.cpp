/*
 * Tests the standalone manager with the real fixture program, with FINDLARK_ROOT pointed at a
 * temporary folder so that unit files, pid and state files and the notify socket all land there.
 * Each test registers the service through the public TServiceManager calls and checks both the
 * reported state and the files on disk. Some tests write the run files directly to see how State
 * reads them. The fixture's destructor kills any fixture process still recorded, so none outlives
 * its test.
 */
#include "platform/service/standalone_manager.h"

#include "platform/errors.h"
#include "platform/service/process_identity.h"
#include "platform/service/service_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace findlark {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The fixture program's path comes from the FINDLARK_SERVICE_FIXTURE macro.
const std::string Fixture = FINDLARK_SERVICE_FIXTURE;
const std::string Name = "FindlarkTest";

// Waits for a condition that the code under test brings about asynchronously; the
// bound only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& condition) {
    // Polled every 10 ms; 30 s is far beyond any expected wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling enabled link still counts; with an
    // error_code a lookup failure yields false instead of throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

pid_t RecordedPid(const std::string& name) {
    const std::string text = testsupport::ReadFile(PidFilePath(name));
    // An empty text gives 0; stoi stops at the trailing newline, so "123\n" gives 123.
    return text.empty() ? 0 : std::stoi(text);
}

std::vector<std::string> CommandLineOf(pid_t pid) {
    const std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Splits at the NUL after each argument: "a\0\0" gives "a" and then "" and stops at the end,
    // so an empty argument is kept.
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

class StandaloneManager : public ::testing::Test {
protected:
    // FFolder is declared before FRoot, so the folder exists when FINDLARK_ROOT is set; the
    // destructor body below runs before any member is destroyed.
    StandaloneManager() : FRoot("FINDLARK_ROOT", FFolder.Path()) {}

    // No fixture process outlives its test, whatever the test did.
    ~StandaloneManager() override {
        std::error_code ignored;
        // The error_code form turns a missing run folder into an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(FFolder / "run/findlark", ignored)) {
            if (entry.path().extension() != ".pid")
                continue;
            const std::string text = testsupport::ReadFile(entry.path());
            const pid_t pid = static_cast<pid_t>(std::atoi(text.c_str()));
            // Only pids that still run the fixture are killed, so a stale or rewritten record
            // cannot hit an unrelated process.
            if (pid > 0 && ProcessRunsProgram(pid, Fixture))
                ::kill(pid, SIGKILL);
        }
    }

    TServiceConfig Config(std::vector<std::string> arguments, bool notifies = false,
                          TServiceStartType startType = TServiceStartType::stOnDemand) {
        TServiceConfig config;
        config.DisplayName = "Findlark test";
        config.Description = "A service of the tests";
        config.Command = {Fixture};
        config.Command.insert(config.Command.end(), arguments.begin(), arguments.end());
        config.NotifiesReady = notifies;
        config.StartType = startType;
        return config;
    }

    testsupport::TTempDir FFolder;
    testsupport::TScopedEnvironment FRoot;
    // Uses the default start timeout of 90 s.
    TStandaloneServiceManager FManager;
};

TEST_F(StandaloneManager, RegistersConfiguresAndRemovesServices) {
    const TServiceConfig config = Config({"--x"}, true, TServiceStartType::stAutomatic);
    EXPECT_FALSE(FManager.ServiceExists(Name));
    FManager.CreateService(Name, config);
    EXPECT_TRUE(FManager.ServiceExists(Name));
    // The unit file lies under the temporary root, not under the machine's own /etc.
    EXPECT_EQ(UnitFilePath(Name), FFolder / "etc/systemd/system/FindlarkTest.service");
    // The automatic start type makes the enabled link exist right after creation.
    EXPECT_TRUE(Exists(EnabledLinkPath(Name)));
    EXPECT_EQ(FManager.QueryServiceConfig(Name), config);
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopped);

    FManager.ChangeStartType(Name, TServiceStartType::stOnDemand);
    EXPECT_FALSE(Exists(EnabledLinkPath(Name)));
    FManager.ChangeDescription(Name, "Changed 100%");
    TServiceConfig changed = config;
    changed.StartType = TServiceStartType::stOnDemand;
    changed.Description = "Changed 100%";
    EXPECT_EQ(FManager.QueryServiceConfig(Name), changed);
    FManager.ChangeStartType(Name, TServiceStartType::stAutomatic);
    EXPECT_EQ(FManager.QueryServiceConfig(Name).StartType, TServiceStartType::stAutomatic);

    // Registering an existing name must raise EEXIST and leave the first registration in place.
    try {
        FManager.CreateService(Name, config);
        ADD_FAILURE() << "registered twice";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), EEXIST);
    }
    FManager.DeleteService(Name);
    EXPECT_FALSE(FManager.ServiceExists(Name));
    EXPECT_FALSE(Exists(UnitFilePath(Name)));
    EXPECT_FALSE(Exists(EnabledLinkPath(Name)));
}

TEST_F(StandaloneManager, OperationsOnAMissingServiceRaise) {
    // Every operation reads or locks the unit first, so each must raise ENOENT with the same text.
    const std::function<void()> operations[] = {
        [&] { FManager.QueryServiceConfig(Name); },
        [&] { FManager.QueryServiceStatus(Name); },
        [&] { FManager.StartService(Name); },
        [&] { FManager.StopService(Name, 0ms); },
        [&] { FManager.DeleteService(Name); },
        [&] { FManager.ChangeStartType(Name, TServiceStartType::stAutomatic); },
        [&] { FManager.ChangeDescription(Name, "x"); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const EOSError& error) {
            EXPECT_EQ(error.Code(), ENOENT);
            EXPECT_STREQ(error.what(), "The service FindlarkTest is not installed");
        }
    }
}

TEST_F(StandaloneManager, RejectsNamesThatAreNoUnitNames) {
    // Empty, path-like, spaced, dash-leading and non-ASCII names must each be rejected before any
    // file is written.
    for (const char* name : {"", "../etc/passwd", "a b", "-x", "name/sub", "Ünit"})
        EXPECT_THROW(FManager.CreateService(name, Config({})), Exception) << name;
}

TEST_F(StandaloneManager, RunsAServiceDetachedWithTheCallersEnvironment) {
    const std::string report = FFolder / "report";
    // Arguments with spaces, shell characters, quotes, non-ASCII text and an empty string must
    // come back unchanged from the process's command line.
    const std::vector<std::string> arguments{"--report", report, "with space", "$HOME", "100%", "quote\"d", "Grüße", ""};
    FManager.CreateService(Name, Config(arguments));
    {
        // A NOTIFY_SOCKET of the caller's own manager must not reach the service.
        testsupport::TScopedEnvironment notify("NOTIFY_SOCKET", "/nonexistent/notify");
        FManager.StartService(Name);
    }
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svRunning);
    const pid_t pid = RecordedPid(Name);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(CommandLineOf(pid), Config(arguments).Command);
    // A session id different from the test's shows that the service runs in its own session.
    EXPECT_NE(::getsid(pid), ::getsid(0));
    // The fixture writes its report only after it has started, so the test waits for the file.
    ASSERT_TRUE(Eventually([&] { return Exists(report); }));
    // The report shows the root passed on, working folder /, only descriptors 0 to 2, and no
    // NOTIFY_SOCKET despite the caller's own.
    EXPECT_EQ(testsupport::ReadFile(report), "root=" + FFolder.Path().string() + "\ncwd=/\nfds=0,1,2\nnotify=\n");

    try {
        FManager.StartService(Name);
        ADD_FAILURE() << "started twice";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), EALREADY);
    }
    EXPECT_TRUE(FManager.StopService(Name, 30s));
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopped);
    EXPECT_FALSE(Exists(PidFilePath(Name)));
    EXPECT_TRUE(FManager.StopService(Name, 0ms));  // stopping a stopped service is no error
}

TEST_F(StandaloneManager, StateFollowsThePidAndThePhaseRecords) {
    FManager.CreateService(Name, Config({}));
    FManager.StartService(Name);
    const pid_t pid = RecordedPid(Name);
    struct TCase {
        std::string phase;
        TServiceState state;
    };
    // A mark with this test's pid reads as start pending because that process exists; pid
    // 999999999 is taken as an ended starter and reads as running.
    const TCase cases[] = {
        {"starting " + std::to_string(::getpid()) + "\n", TServiceState::svStartPending},
        {"starting 999999999\n", TServiceState::svRunning},  // the starter died
        {"stopping\n", TServiceState::svStopPending},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(StateFilePath(Name), c.phase);
        EXPECT_EQ(FManager.QueryServiceStatus(Name), c.state) << c.phase;
    }
    // Pid files whose process is gone or is another program read as stopped.
    for (const std::string& record : {std::string("999999999\n"), std::string("garbage\n"), std::string("-1\n"),
                                     std::to_string(::getpid()) + "\n"}) {
        // A missing process, unparsable text, a negative pid and this test's own pid, which runs
        // another program, must each read as stopped.
        testsupport::WriteFile(PidFilePath(Name), record);
        EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopped) << record;
    }
    ::kill(pid, SIGKILL);
    // A stale record does not keep the service from starting again.
    FManager.StartService(Name);
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svRunning);
    // The start removed the "stopping" mark left by the loop above along with the stale pid file.
    EXPECT_FALSE(Exists(StateFilePath(Name)));
    EXPECT_TRUE(FManager.StopService(Name, 30s));
}

TEST_F(StandaloneManager, NotifyingServiceRunsOnceItReportsReady) {
    const std::string report = FFolder / "report";
    FManager.CreateService(Name, Config({"--report", report, "--ready-after", "200"}, true));
    FManager.StartService(Name);
    // StartService returns only after READY=1, so the state is running at once and no starting
    // mark remains.
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svRunning);
    EXPECT_FALSE(Exists(StateFilePath(Name)));
    // The notify socket must be gone once the start has returned.
    EXPECT_FALSE(Exists(NotifySocketPath(Name)));
    // The service got NOTIFY_SOCKET set to the manager's own socket path.
    EXPECT_EQ(testsupport::ReadFile(report), "root=" + FFolder.Path().string() + "\ncwd=/\nfds=0,1,2\nnotify=" +
                                          NotifySocketPath(Name) + "\n");
    EXPECT_TRUE(FManager.StopService(Name, 30s));
}

TEST_F(StandaloneManager, StartFailsWhenTheProgramEndsBeforeItIsReady) {
    // --exit 3 ends the program before READY=1, so the start must raise ECHILD.
    FManager.CreateService(Name, Config({"--exit", "3"}, true));
    try {
        FManager.StartService(Name);
        ADD_FAILURE() << "started";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), ECHILD);
        EXPECT_THAT(error.what(), HasSubstr("The service FindlarkTest ended during its start"));
    }
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopped);
    EXPECT_FALSE(Exists(PidFilePath(Name)));
}

TEST_F(StandaloneManager, StartFailsAndEndsAServiceThatNeverReportsReady) {
    // Without --ready-after the fixture never sends READY=1, so after 200 ms the start must end it
    // and raise ETIMEDOUT.
    TStandaloneServiceManager impatient(200ms);
    impatient.CreateService(Name, Config({}, true));
    try {
        impatient.StartService(Name);
        ADD_FAILURE() << "started";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), ETIMEDOUT);
    }
    EXPECT_EQ(impatient.QueryServiceStatus(Name), TServiceState::svStopped);
    // The failed start removed the records it owned.
    EXPECT_FALSE(Exists(PidFilePath(Name)));
}

TEST_F(StandaloneManager, ServiceThatIgnoresTheStopStaysStopPending) {
    // --ready-after 0 lets the start return almost at once; --ignore-term makes SIGTERM have no
    // effect.
    FManager.CreateService(Name, Config({"--ignore-term", "--ready-after", "0"}, true));
    FManager.StartService(Name);
    const pid_t pid = RecordedPid(Name);
    // With a zero wait the stop request is sent and the only check sees the process alive, so the
    // result is false.
    EXPECT_FALSE(FManager.StopService(Name, 0ms));
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopPending);
    ::kill(pid, SIGKILL);
    // After SIGKILL a later poll sees the service stopped, and Stopped removes the pid file.
    EXPECT_TRUE(FManager.StopService(Name, 30s));
    EXPECT_FALSE(Exists(PidFilePath(Name)));
}

TEST_F(StandaloneManager, StartOfAMissingProgramRaises) {
    TServiceConfig config = Config({});
    // A path in the temporary folder that does not exist.
    config.Command = {FFolder / "no-such-program"};
    FManager.CreateService(Name, config);
    try {
        FManager.StartService(Name);
        ADD_FAILURE() << "started";
    } catch (const EOSError& error) {
        // The start must raise ENOENT with a message that names the program.
        EXPECT_EQ(error.Code(), ENOENT);
        EXPECT_THAT(error.what(), HasSubstr("no-such-program"));
    }
    // No pid record remains after the failed start, so the service reads as stopped.
    EXPECT_EQ(FManager.QueryServiceStatus(Name), TServiceState::svStopped);
}

}  // namespace
}  // namespace findlark
