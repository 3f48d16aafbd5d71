/*
 * Tests the logon API against a private PAM configuration that the fixture writes into a temporary
 * folder and points FINDLARK_ROOT at. Each test calls LogonUser, then reads the token with
 * TokenUserName and TokenCredentials and closes it with CloseToken. The tests cover right and
 * wrong passwords, a missing service file, use of closed or never-issued handles, and logons from
 * several threads at once.
 */
#include "platform/logon/logon.h"

#include "platform/errors.h"
#include "tests/support/pam_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <security/pam_appl.h>
#include <set>
#include <thread>

namespace findlark {
namespace {

// A private PAM configuration below FINDLARK_ROOT for the test users, so that no
// system account is involved.
class Logon : public ::testing::Test {
protected:
    // FFolder is declared before FRoot, so it already exists when its path is handed to FRoot; in
    // reverse order the environment would be read from an unbuilt member.
    Logon() : FRoot("FINDLARK_ROOT", FFolder.Path()) {
        testsupport::WritePamUsers(FFolder.Path(), {{"crawler", "s3cret pass"},
                                                    {"guest", ""},
                                                    {"jürgen", "Grüße 'n\" $x"}});
    }

    testsupport::TTempDir FFolder;
    testsupport::TScopedEnvironment FRoot;
};

TEST_F(Logon, RightPasswordGivesATokenWithTheCredentials) {
    struct TCase {
        std::string user, domain, password, expectedDomain;
    };
    // An empty domain comes back as "."; any other domain, non-ASCII included, is kept as given,
    // and the password with quotes and a dollar sign must pass through unchanged.
    const TCase cases[] = {
        {"crawler", "", "s3cret pass", "."},
        {"guest", "WORKGROUP", "", "WORKGROUP"},  // the fixture allows an empty password
        {"jürgen", "ÖFFICE", "Grüße 'n\" $x", "ÖFFICE"},
    };
    for (const auto& c : cases) {
        // Filled with non-zero values so that the check below proves a successful logon resets the
        // code to 0.
        TLogonError error{99, "stale"};
        const TLogonToken token = LogonUser(c.user, c.domain, c.password, error);
        ASSERT_NE(token, 0u) << c.user << ": " << error.Message;
        EXPECT_EQ(error.Code, 0);
        EXPECT_EQ(TokenUserName(token), c.user);
        const TLogonCredentials credentials = TokenCredentials(token);
        EXPECT_EQ(credentials.Domain, c.expectedDomain);
        EXPECT_EQ(credentials.UserName, c.user);
        EXPECT_EQ(credentials.Password, c.password);
        CloseToken(token);
    }
}

TEST_F(Logon, WrongCredentialsGiveNoTokenButPamsError) {
    struct TCase {
        std::string user, password;
        int code;
    };
    // The 16-byte case holds the right password, a NUL and a tail; it must fail, so the full
    // length counts and the text is not cut at the NUL. Only the empty user name gives
    // PAM_USER_UNKNOWN; an unknown name gives PAM_AUTH_ERR.
    const TCase cases[] = {
        {"crawler", "wrong", PAM_AUTH_ERR},
        {"crawler", "s3cret pass ", PAM_AUTH_ERR},
        {"crawler", std::string("s3cret pass\0tail", 16), PAM_AUTH_ERR},  // not accepted as its prefix
        {"guest", "x", PAM_AUTH_ERR},
        {"nobody-here", "s3cret pass", PAM_AUTH_ERR},
        {"", "s3cret pass", PAM_USER_UNKNOWN},
    };
    for (const auto& c : cases) {
        TLogonError error;
        EXPECT_EQ(LogonUser(c.user, "", c.password, error), 0u) << c.user;
        EXPECT_EQ(error.Code, c.code) << c.user;
        // The message is exactly PAM's text for that code.
        EXPECT_EQ(error.Message, ::pam_strerror(nullptr, c.code));
    }
}

TEST_F(Logon, MissingPamConfigurationFailsTheLogon) {
    // Only a failing code is required, not a particular one.
    std::filesystem::remove(FFolder / "etc/pam.d/findlark");
    TLogonError error;
    EXPECT_EQ(LogonUser("crawler", "", "s3cret pass", error), 0u);
    EXPECT_NE(error.Code, PAM_SUCCESS);
}

TEST_F(Logon, ClosedAndUnknownTokensRaise) {
    TLogonError error;
    const TLogonToken token = LogonUser("crawler", "", "s3cret pass", error);
    ASSERT_NE(token, 0u);
    CloseToken(token);
    // Handles start at 0 and step by 4, so 12345 is never issued; 0 never is either.
    for (const TLogonToken invalid : {token, TLogonToken(0), TLogonToken(12345)}) {
        EXPECT_THROW(CloseToken(invalid), EOSError);
        EXPECT_THROW(TokenUserName(invalid), EOSError);
        EXPECT_THROW(TokenCredentials(invalid), EOSError);
    }
    // A new logon never gets the handle of a closed one.
    const TLogonToken next = LogonUser("crawler", "", "s3cret pass", error);
    EXPECT_NE(next, token);
    CloseToken(next);
}

// 8 threads of 4 rounds each; (t + round) is even in two of the four rounds for every t, which
// gives 16 expected successes.
TEST_F(Logon, ConcurrentLogonsEachGetTheirOwnToken) {
    constexpr int Threads = 8;
    constexpr int Rounds = 4;
    std::mutex lock;
    std::set<TLogonToken> tokens;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round) {
                TLogonError error;
                const bool right = (t + round) % 2 == 0;
                const TLogonToken token = LogonUser("crawler", "", right ? "s3cret pass" : "wrong", error);
                // A failure is counted when the presence of a token disagrees with the password,
                // or when the token names another user.
                if ((token != 0) != right || (right && TokenUserName(token) != "crawler"))
                    ++failures;
                if (token != 0) {
                    // The set is shared by all workers, so each insert is done under the mutex.
                    std::lock_guard guard(lock);
                    tokens.insert(token);
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failures, 0);
    // The set holds 8 * 4 / 2 = 16 entries only if no two successful logons received the same
    // handle.
    EXPECT_EQ(tokens.size(), std::size_t(Threads * Rounds / 2));
    for (const TLogonToken token : tokens)
        CloseToken(token);
}

}  // namespace
}  // namespace findlark
