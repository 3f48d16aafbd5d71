// Sessions against a helper that misbehaves on purpose: each failure ends only its
// own session, kills and reaps the helper and gives every descriptor back.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "indexer/smb/tests/smb_test_support.h"
#include "tests/support/scoped_environment.h"

namespace findlark::indexer::testing {
namespace {

using std::chrono::milliseconds;

// Only the hang and drip scenarios get short time-outs. The default of 30 s keeps every other
// scenario from ending in ETIMEDOUT.
TSmbOptions FakeOptions(milliseconds timeout = std::chrono::seconds(30)) {
    TSmbOptions options;
    options.HelperProgram = kFakeHelperProgram;
    options.Timeout = timeout;
    return options;
}

const TSmbCredentials kCredentials{"", "alice", "pw"};

// The error of the first failing call among a few tries of the same request.
ESmbError FirstFailure(TSmbSession& session, const std::string& uncPath) {
    // Some scenarios fail only on a later call. Under "trailing", the first request gets a valid
    // empty answer, and the unasked second end frame breaks the next request. If nothing fails,
    // code 0 is returned so the expectation reports it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            session.ListFolder(uncPath);
        } catch (const ESmbError& error) {
            return error;
        }
    }
    return ESmbError(0, "no failure");
}

struct TMisbehaviour {
    const char* Name;
    int Code;
    milliseconds Timeout;
};

// A drip scenario sends a byte every 50 ms, yet fails in 500 ms: the time-out covers a whole
// message, and its 1005 bytes would take about 50 s.
const TMisbehaviour kMisbehaviours[] = {
    {"crash", ECONNRESET, std::chrono::seconds(30)},
    {"exit", ECONNRESET, std::chrono::seconds(30)},
    {"hang", ETIMEDOUT, milliseconds(300)},
    {"drip", ETIMEDOUT, milliseconds(500)},
    {"garbage", EPROTO, std::chrono::seconds(30)},
    {"huge", EPROTO, std::chrono::seconds(30)},
    {"badcount", EPROTO, std::chrono::seconds(30)},
    {"wrongkind", EPROTO, std::chrono::seconds(30)},
    {"endmismatch", EPROTO, std::chrono::seconds(30)},
    {"badnanos", EPROTO, std::chrono::seconds(30)},
    {"badcode", EPROTO, std::chrono::seconds(30)},
    {"trailing", EPROTO, std::chrono::seconds(30)},
};

class SmbHelperMisbehaviourTest : public ::testing::TestWithParam<TMisbehaviour> {};

TEST_P(SmbHelperMisbehaviourTest, FailsOnlyItsOwnSession) {
    const TMisbehaviour& bad = GetParam();
    // Counted before the sessions exist, so that after both are destroyed the test can show every
    // helper reaped and every descriptor returned.
    const std::size_t descriptors = OpenDescriptorCount();
    const std::size_t children = ChildProcessCount();
    {
        const auto good = NewSession(kCredentials, FakeOptions());
        const auto broken = NewSession(kCredentials, FakeOptions(bad.Timeout));
        // The host part of the path names the scenario, which the helper acts out when
        // FINDLARK_FAKE_SMB_HELPER is not set.
        const std::string path = std::string("\\\\") + bad.Name + "\\share";

        const ESmbError failure = FirstFailure(*broken, path);
        EXPECT_EQ(failure.Code(), bad.Code) << failure.what();
        EXPECT_FALSE(broken->Alive());
        // A dead session raises the same code at once, even for a host whose scenario would answer
        // well.
        try {
            broken->ListShares("good");
            ADD_FAILURE() << "a failed session answered";
        } catch (const ESmbError& again) {
            EXPECT_EQ(again.Code(), bad.Code);
        }

        EXPECT_TRUE(good->Alive());
        EXPECT_EQ(good->ListShares("good").size(), 3u);
        // The broken helper is gone already; only the good one remains.
        EXPECT_EQ(ChildProcessCount(), children + 1);
    }
    // Leaving the scope destroys the good session, which must end its helper as well.
    EXPECT_EQ(ChildProcessCount(), children);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

std::string ScenarioName(const ::testing::TestParamInfo<TMisbehaviour>& scenario) { return scenario.param.Name; }

INSTANTIATE_TEST_SUITE_P(Scenarios, SmbHelperMisbehaviourTest, ::testing::ValuesIn(kMisbehaviours), ScenarioName);

TEST(SmbHelperFailureTest, StopRequestKillsTheHelperAtOnce) {
    std::atomic<int> polls = 0;
    TSmbOptions options = FakeOptions(std::chrono::minutes(10));
    // The fourth poll returns true. With polls about 200 ms apart that is under a second, far
    // inside the ten-minute time-out, so only the stop can end the hanging request.
    options.StopRequested = [&] { return ++polls > 3; };
    const auto session = NewSession(kCredentials, options);
    const ESmbError failure = FirstFailure(*session, "\\\\hang\\share");
    EXPECT_EQ(failure.Code(), ECANCELED) << failure.what();
    EXPECT_FALSE(session->Alive());
}

TEST(SmbHelperFailureTest, OverlongAnswerFailsTheSession) {
    TSmbOptions options = FakeOptions();
    // ListFolder gets entry records of 26 bytes plus a 40-byte name. A chunk of 1000 is therefore
    // 66000 bytes, and the sixteenth chunk passes the limit of 1048576.
    options.MaxAnswerBytes = 1 << 20;
    const auto session = NewSession(kCredentials, options);
    const ESmbError failure = FirstFailure(*session, "\\\\flood\\share");
    EXPECT_EQ(failure.Code(), EFBIG) << failure.what();
    EXPECT_FALSE(session->Alive());
}

TEST(SmbHelperFailureTest, ReportedErrorLeavesTheSessionUsable) {
    const auto session = NewSession(kCredentials, FakeOptions());
    const ESmbError failure = FirstFailure(*session, "\\\\error\\share\\folder");
    EXPECT_EQ(failure.Code(), EACCES);
    // The message is the request's path, followed by the text the helper sent.
    EXPECT_STREQ(failure.what(), "Cannot list \\\\error\\share\\folder: Permission denied");
    EXPECT_TRUE(session->Alive());
    EXPECT_FALSE(session->ListFolder("\\\\good\\share").empty());
}

TEST(SmbHelperFailureTest, NamesNoServerShouldSendAreLeftOut) {
    const auto session = NewSession(kCredentials, FakeOptions());
    const auto entries = session->ListFolder("\\\\good\\share");
    std::set<std::string> names;
    for (const auto& entry : entries)
        names.insert(entry.Name);
    std::string accents;
    for (int i = 0; i < 255; ++i)
        accents += "\xc3\xa9";
    // Of the names sent, only these four are valid; the rest break the name rules of ListFolder.
    // The 255 accented letters take 510 bytes but only 255 UTF-16 units, so they are kept.
    EXPECT_EQ(names, (std::set<std::string>{"file one.txt", "sub", std::string(255, 'y'), accents}));

    ASSERT_FALSE(entries.empty());
    const TSmbEntry& file = entries.front();
    EXPECT_EQ(file.Size, 42u);
    // 0x21 is read-only plus archive with no directory bit. The first entry is this one because
    // the order of the list is kept.
    EXPECT_EQ(file.Attributes, 0x21u);
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_DOUBLE_EQ(file.LastWriteTime, TimespecToDateTime({1614834367, 250000000}));
    EXPECT_TRUE(entries[1].IsDirectory());

    const auto shares = session->ListShares("good");
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[1].Name, "print");
    EXPECT_EQ(shares[1].Type, kSharePrintQueue);
    EXPECT_TRUE(session->Alive());
}

TEST(SmbHelperFailureTest, DestructorKillsAHelperThatDoesNotEnd) {
    const std::size_t children = ChildProcessCount();
    {
        const auto session = NewSession(kCredentials, FakeOptions());
        // The linger helper never reads again, so it never sees its socket close; only the
        // destructor's kill can end it.
        EXPECT_EQ(session->ListShares("linger").size(), 3u);
    }
    EXPECT_EQ(ChildProcessCount(), children);
}

TEST(SmbHelperFailureTest, HelperThatCannotStartRaises) {
    const std::size_t descriptors = OpenDescriptorCount();
    TSmbOptions options;
    options.HelperProgram = "/nonexistent/findlark-helper";
    try {
        TSmbSession session(kCredentials, options);
        ADD_FAILURE() << "a session without a helper started";
    } catch (const ESmbError& error) {
        // A helper program that does not exist reports ENOENT, and the descriptor count shows that
        // the socket pair was given back.
        EXPECT_EQ(error.Code(), ENOENT) << error.what();
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(SmbHelperFailureTest, OverlongCredentialsAreRefused) {
    const std::size_t children = ChildProcessCount();
    try {
        // 256 bytes is one more than kMaxCredentialBytes; it must raise EINVAL and leave no helper
        // behind.
        TSmbSession session(TSmbCredentials{"", "alice", std::string(256, 'p')}, FakeOptions());
        ADD_FAILURE() << "a password the client library would cut was taken";
    } catch (const ESmbError& error) {
        EXPECT_EQ(error.Code(), EINVAL) << error.what();
    }
    EXPECT_EQ(ChildProcessCount(), children);
}

TEST(SmbHelperFailureTest, EnvironmentNamesTheHelperWhenOptionsDoNot) {
    const testsupport::TScopedEnvironment environment("FINDLARK_SMB_HELPER", std::string(kFakeHelperProgram));
    // Empty options leave the choice of helper program to the environment variable.
    TSmbSession session(kCredentials, TSmbOptions{});
    EXPECT_EQ(session.ListShares("good").size(), 3u);
}

// The signals 1 to 31 of a signal-set text from /proc ("name=<hex>"); the C library
// keeps its own internal real-time signals ignored in new programs.
std::uint64_t StandardSignals(const std::string& field) {
    // Masking with 0x7FFFFFFF keeps bits 0 to 30, which are signals 1 to 31. Example: an inherited
    // SIGINT and SIGTERM would read as 0x4002.
    return std::stoull(field.substr(field.find('=') + 1), nullptr, 16) & 0x7FFFFFFFu;
}

// The service blocks its stop signals and may ignore others; the helper must not
// inherit that, nor any descriptor besides the standard ones and its socket.
TEST(SmbHelperFailureTest, HelperStartsWithCleanSignalsAndDescriptors) {
    sigset_t stop;
    sigset_t previous;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // The test blocks the stop signals and ignores SIGUSR1 in its own process, so the helper shows
    // whether the session resets them for the child.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stop, &previous), 0);
    const auto previousAction = ::signal(SIGUSR1, SIG_IGN);
    std::vector<std::string> names;
    try {
        names = NewSession(kCredentials, FakeOptions())->ListServers("self");
    } catch (...) {
        names = {"failed"};
    }
    ::signal(SIGUSR1, previousAction);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_EQ(names.size(), 3u) << names.front();
    EXPECT_EQ(StandardSignals(names[0]), 0u) << names[0];
    EXPECT_EQ(StandardSignals(names[1]), 0u) << names[1];
    // 0 to 2 are the standard descriptors, and 3 is kSmbHelperSocket.
    EXPECT_EQ(names[2], "fds=0,1,2,3");
}

}  // namespace
}  // namespace findlark::indexer::testing
