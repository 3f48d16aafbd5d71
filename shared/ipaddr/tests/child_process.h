#pragma once
// Runs part of a test in a forked child, which may then change what a process can only
// change for itself (network namespace, mounts, user id) without touching the test
// program. A namespace made there disappears with the child, also when a check fails.

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace findlark::testsupport {

struct TChildOutcome {
    enum TKind { ckPassed, ckFailed, ckSkipped };
    TKind Kind = ckFailed;
    std::string Message;
};

// The body returns "" when its checks pass, SkipText(...) to skip, or a failure text.
TChildOutcome RunInChild(const std::function<std::string()>& body);
std::string SkipText(const std::string& reason);

bool IsRoot();

// Helpers for the child; each returns "" or the failure text.
// A new network namespace with its loopback interface up.
std::string EnterNewNetNamespace();
// A private mount namespace in which the given text is the hosts file.
std::string UsePrivateHostsFile(const std::string& content);
// Runs a shell command; its output is discarded.
std::string RunCommand(const std::string& command);
// net.ipv4.ping_group_range of the current network namespace.
std::string SetPingGroupRange(const std::string& range);
// Gives up root for the unprivileged user and group 65534.
std::string DropPrivileges();
// True when ::1 is configured in the current network namespace.
bool HasIPv6Loopback();

}  // namespace findlark::testsupport

// Runs the body in a child and reports its outcome as this test's result.
#define FINDLARK_EXPECT_CHILD_PASSES(body)                                                   \
    do {                                                                                     \
        const ::findlark::testsupport::TChildOutcome outcome_ = ::findlark::testsupport::RunInChild(body); \
        if (outcome_.Kind == ::findlark::testsupport::TChildOutcome::ckSkipped)                 \
            GTEST_SKIP() << outcome_.Message;                                                \
        EXPECT_EQ(outcome_.Kind, ::findlark::testsupport::TChildOutcome::ckPassed) << outcome_.Message; \
    } while (false)

#define FINDLARK_SKIP_UNLESS_ROOT(why) \
    if (!::findlark::testsupport::IsRoot()) GTEST_SKIP() << "needs root: " << (why)
