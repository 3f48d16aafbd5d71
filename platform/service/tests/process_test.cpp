/*
 * Tests the process helpers and the readiness notification: how RunProcessAndWait reports exit
 * codes, signals, programs that cannot start and timeouts; that children inherit only descriptors
 * 0 to 2; that RunProcessForOutput merges standard output and error; and that NotifyReady and
 * NotifyStopping send their datagrams to $NOTIFY_SOCKET, or report false without it.
 */
#include "platform/service/notify.h"
#include "platform/service/process.h"

#include "platform/errors.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace findlark {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(Process, RunAndWaitReportsHowTheChildEnded) {
    struct TCase {
        std::vector<std::string> command;
        TProcessOutcome outcome;
        int exitCode;
        int error;
    };
    // A child killed by SIGTERM reports 128 plus the signal, as a shell would; a missing program
    // and an empty command never start and carry ENOENT and EINVAL.
    const TCase cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, TProcessOutcome::poExited, 3, 0},
        {{"/bin/sh", "-c", "kill -TERM $$"}, TProcessOutcome::poExited, 128 + SIGTERM, 0},
        {{"/nonexistent/program"}, TProcessOutcome::poNotStarted, 0, ENOENT},
        {{}, TProcessOutcome::poNotStarted, 0, EINVAL},
    };
    for (const auto& c : cases) {
        const TProcessResult result = RunProcessAndWait(c.command, 30s);
        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.ExitCode, c.exitCode);
        EXPECT_EQ(result.Error, c.error);
    }
}

TEST(Process, RunAndWaitLeavesAChildThatOutlastsTheTimeout) {
    // On a timeout the child is left running, so the test kills and reaps it itself to leave no
    // process or zombie behind.
    const TProcessResult result = RunProcessAndWait({"/bin/sleep", "60"}, 50ms);
    ASSERT_EQ(result.Outcome, TProcessOutcome::poTimedOut);
    ASSERT_GT(result.Pid, 0);
    EXPECT_EQ(::kill(result.Pid, SIGKILL), 0);
    EXPECT_EQ(::waitpid(result.Pid, nullptr, 0), result.Pid);
}

TEST(Process, ChildrenInheritNoDescriptorBeyondTheStandardOnes) {
    const int inheritable = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(inheritable, 3);
    // test -e fails with exit code 1 when the descriptor is not open in the child, so exit code 1
    // means it was not inherited.
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(inheritable);
    const TProcessResult waited = RunProcessAndWait({"/bin/sh", "-c", probe}, 30s);
    const TProcessOutput collected = RunProcessForOutput({"sh", "-c", probe});
    ::close(inheritable);
    EXPECT_EQ(waited.Outcome, TProcessOutcome::poExited);
    EXPECT_EQ(waited.ExitCode, 1);
    EXPECT_EQ(collected.ExitCode, 1);
}

TEST(Process, RunForOutputCollectsOutputAndErrors) {
    const TProcessOutput output = RunProcessForOutput({"sh", "-c", "echo out; echo err >&2; exit 4"});
    EXPECT_EQ(output.ExitCode, 4);
    // Both streams end up in one text, in the order they were written.
    EXPECT_EQ(output.Text, "out\nerr\n");
    // Unlike RunProcessAndWait, which reports poNotStarted, this helper raises when the program
    // cannot start.
    EXPECT_THROW(RunProcessForOutput({"/nonexistent/program"}), EOSError);
}

// A datagram socket in the place of the service manager's.
class TNotifyReceiver {
public:
    explicit TNotifyReceiver(const std::string& path) : FSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the buffer keeps the zeroed last byte as the terminator even
        // for a path that is too long.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind failed");
    }
    ~TNotifyReceiver() { ::close(FSocket); }
    std::string Receive() {
        char buffer[256];
        // One recv returns one whole datagram of up to 256 bytes; a failure gives an empty string.
        const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
        return count < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(count));
    }

private:
    int FSocket;
};

TEST(Notify, SendsReadyAndStoppingToNotifySocket) {
    {
        // With NOTIFY_SOCKET unset, NotifyReady has nowhere to send and returns false.
        testsupport::TScopedEnvironment none("NOTIFY_SOCKET", std::nullopt);
        EXPECT_FALSE(NotifyReady());
    }
    testsupport::TTempDir folder;
    TNotifyReceiver receiver(folder / "notify");
    testsupport::TScopedEnvironment socket("NOTIFY_SOCKET", folder / "notify");
    // Each call sends one datagram, so each Receive gets exactly one message in order.
    EXPECT_TRUE(NotifyReady());
    EXPECT_EQ(receiver.Receive(), "READY=1");
    EXPECT_TRUE(NotifyStopping());
    EXPECT_EQ(receiver.Receive(), "STOPPING=1");
}

}  // namespace
}  // namespace findlark
