/*
 * Tests logging on as the configured account against a user table written under the test root.
 * LogonInteractiveUser returns a numeric token, or 0 after logging the failure. CheckLogon returns
 * the reason without logging. LoadSettings(true) opens a token kept in the run-time settings, and
 * SaveSettings with ssFinal closes it.
 */
#include "indexer/config/logon.h"

#include <gtest/gtest.h>

#include "indexer/config/settings_store.h"
#include "indexer/tests/indexer_fixture.h"
#include "platform/errors.h"
#include "platform/logon/logon.h"
#include "tests/support/pam_fixture.h"

namespace findlark::indexer {
namespace {

class LogonTest : public testsupport::TIndexerTest {
protected:
    // Two accounts are written: one with a password and one with an empty password.
    void SetUp() override {
        TIndexerTest::SetUp();
        findlark::testsupport::WritePamUsers(FRoot.Path(), {{"crawler", "s3cret"}, {"guest", ""}});
    }
    // The account is written under the settings lock, since the code under test reads it from
    // GlobalSettings.
    void Configure(const std::string& user, const std::string& password) {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.LogonUserName = user;
        GlobalSettings.LogonPassword = password;
    }
};

// A closed token reads as N/A and closing it twice raises. Token 0 stands for SYSTEM, and closing
// it does nothing and logs nothing.
TEST_F(LogonTest, ConfiguredAccountGivesATokenNamingIt) {
    Configure("crawler", "s3cret");
    const std::uintptr_t token = LogonInteractiveUser();
    ASSERT_NE(token, 0u);
    EXPECT_EQ(GetTokenUserName(token), "crawler");
    EXPECT_EQ(TokenCredentials(token).Domain, ".");  // empty domain: the local computer
    CloseLogonToken(token);
    EXPECT_EQ(GetTokenUserName(token), "N/A");
    EXPECT_THROW(CloseLogonToken(token), EOSError);
    EXPECT_EQ(GetTokenUserName(0), "SYSTEM");
    CloseLogonToken(0);
    EXPECT_TRUE(testsupport::QueuedLogTexts().empty());
}

// The queued text joins the system error line and the authentication message with a newline, under
// the System source.
TEST_F(LogonTest, FailedLogonIsLoggedAndGivesNoToken) {
    Configure("crawler", "wrong");
    EXPECT_EQ(LogonInteractiveUser(), 0u);
    EXPECT_EQ(testsupport::QueuedLogTexts(),
              (std::vector<std::string>{"System: Logon failed: System Error.  Code: 7.\nAuthentication failure"}));
}

// An empty account counts as a success, as the first check shows.
TEST_F(LogonTest, CheckLogonGivesTheReasonAndLogsNothing) {
    std::string reason;
    Configure("", "");
    EXPECT_TRUE(CheckLogon(reason));
    Configure("guest", "");  // an empty password the system accepts
    EXPECT_TRUE(CheckLogon(reason));
    Configure("nobody-here", "x");
    EXPECT_FALSE(CheckLogon(reason));
    EXPECT_EQ(reason, "System Error.  Code: 7.\nAuthentication failure");
    EXPECT_TRUE(testsupport::QueuedLogTexts().empty());
}

// After a round trip through the stored settings, a token is only opened for an account with a
// stored password. The final save zeros the run-time token as well as closing it.
TEST_F(LogonTest, StartLogsOnOnlyWhenAPasswordIsStored) {
    Configure("crawler", "s3cret");
    SaveSettings(TSaveScope::ssSettings);
    GlobalSettings.Clear();
    LoadSettings(true);
    const std::uintptr_t token = GlobalSettings.RealTime.Token;
    EXPECT_NE(token, 0u);
    SaveSettings(TSaveScope::ssFinal);  // closes the token
    EXPECT_EQ(GlobalSettings.RealTime.Token, 0u);
    EXPECT_EQ(GetTokenUserName(token), "N/A");

    Configure("guest", "");
    SaveSettings(TSaveScope::ssSettings);
    GlobalSettings.Clear();
    LoadSettings(true);
    EXPECT_EQ(GlobalSettings.RealTime.Token, 0u);  // a user without a password: no token
}

}  // namespace
}  // namespace findlark::indexer
