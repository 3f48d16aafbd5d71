/*
 * Tests how settings are edited with "Field=value" text, checked, and written back as editable
 * lines. ApplySettingEdit is applied to a TSettings edit by edit. Its rejections must carry exact
 * messages and must leave the settings unchanged. ValidateSettings checks the account fields
 * together, and WriteSettings prints every field in a fixed order with the meaning of code values.
 */
#include "indexer/tools/settings_fields.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "indexer/tools/command_line.h"

namespace findlark::tools {
namespace {

TEST(SettingsFields, EditsSetTheNamedField) {
    TSettings settings;
    // The edits apply in order, so "numofthreads=20" replaces 10 and shows that field names ignore
    // case. The value is everything after the first "=", so the password is "a=b", and an empty
    // value is allowed.
    for (const char* edit : {"NumOfThreads=10", "numofthreads=20", "FileTypesToBeIndexedList=*.pdf,*.doc",
                             "LogonPassword=a=b", "ComputersToBeIndexedMode=3", "IncrementalCrawlInterval=0",
                             "PingTimeOut=5000", "LogonDomain="}) {
        ApplySettingEdit(settings, edit);
    }
    // IncrementalCrawlInterval=0 and LogonDomain= are left out of expected, since they match a
    // default-constructed TSettings.
    TSettings expected;
    expected.NumOfThreads = 20;
    expected.FileTypesToBeIndexedList = "*.pdf,*.doc";
    expected.LogonPassword = "a=b";
    expected.ComputersToBeIndexedMode = 3;
    expected.PingTimeOut = 5000;
    EXPECT_EQ(settings, expected);
}

TEST(SettingsFields, BadEditsSayWhatIsWrong) {
    struct TCase {
        std::string Edit;
        std::string Message;
    };
    // The field names in the unknown-setting message come in the same order as WriteSettings
    // prints them.
    const std::vector<TCase> cases{
        {"NumOfThreads", "expected Field=value, not 'NumOfThreads'"},
        {"Threads=5", "unknown setting 'Threads'; the settings are LogonDomain, LogonUserName, LogonPassword, "
                      "NumOfThreads, FileTypesToBeIndexedMode, FileTypesToBeIndexedList, ComputersToBeIndexedMode, "
                      "ComputersToBeIndexedList, SharedFoldersToBeIndexed, FoldersToBeIndexedMode, "
                      "FoldersToBeIndexedList, CompleteCrawlInterval, CompleteCrawlMultiplier, "
                      "IncrementalCrawlInterval, IncrementalCrawlMultiplier, PersistenceInterval, "
                      "PersistenceMultiplier, PingMethod, PingInterval, PingTimeOut, PingRetries"},
        {"NumOfThreads=abc", "NumOfThreads must be an integer from 5 to 50, not 'abc'"},
        {"NumOfThreads= 10", "NumOfThreads must be an integer from 5 to 50, not ' 10'"},
        {"NumOfThreads=51", "NumOfThreads must be an integer from 5 to 50, not '51'"},
        {"CompleteCrawlMultiplier=4", "CompleteCrawlMultiplier must be an integer from 0 to 3, not '4'"},
        {"CompleteCrawlInterval=0", "CompleteCrawlInterval must be an integer from 1 to 999, not '0'"},
        {"PingRetries=99999999999", "PingRetries must be an integer from 1 to 5, not '99999999999'"},
    };
    for (const TCase& c : cases) {
        TSettings settings;
        try {
            ApplySettingEdit(settings, c.Edit);
            ADD_FAILURE() << c.Edit << ": nothing raised";
        } catch (const EUsageError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
        // A rejected edit leaves every field at its default.
        EXPECT_EQ(settings, TSettings{}) << c.Edit;
    }
}

// An empty account passes, and a user name without a password raises EUsageError.
TEST(SettingsFields, AnAccountNeedsAPassword) {
    TSettings settings;
    EXPECT_NO_THROW(ValidateSettings(settings));
    settings.LogonUserName = "crawler";
    EXPECT_THROW(ValidateSettings(settings), EUsageError);
    settings.LogonPassword = "secret";
    EXPECT_NO_THROW(ValidateSettings(settings));
}

TEST(SettingsFields, ShownAsEditableLinesWithTheMeaningOfCodes) {
    TSettings settings;
    settings.LogonUserName = "crawler";
    settings.LogonPassword = "secret";
    settings.NumOfThreads = 10;
    settings.FileTypesToBeIndexedMode = 1;
    // A quoted list entry is stored and written back word for word.
    settings.FileTypesToBeIndexedList = "*.pdf,\"*.a b\"";
    settings.ComputersToBeIndexedMode = 7;
    settings.CompleteCrawlInterval = 24;
    settings.PersistenceMultiplier = 2;
    std::ostringstream out;
    WriteSettings(out, settings);
    // The password is never printed. Code fields get a "#" note starting after 30 characters: for
    // example "FileTypesToBeIndexedMode=1" is 26 characters plus four blanks. Code 7 has no
    // meaning, so it reads "unknown code".
    EXPECT_EQ(out.str(),
              "LogonDomain=\n"
              "LogonUserName=crawler\n"
              "LogonPassword=(hidden)\n"
              "NumOfThreads=10\n"
              "FileTypesToBeIndexedMode=1    # specified only\n"
              "FileTypesToBeIndexedList=*.pdf,\"*.a b\"\n"
              "ComputersToBeIndexedMode=7    # unknown code\n"
              "ComputersToBeIndexedList=\n"
              "SharedFoldersToBeIndexed=0    # common and hidden shares\n"
              "FoldersToBeIndexedMode=0      # any\n"
              "FoldersToBeIndexedList=\n"
              "CompleteCrawlInterval=24\n"
              "CompleteCrawlMultiplier=0     # hours\n"
              "IncrementalCrawlInterval=0\n"
              "IncrementalCrawlMultiplier=0  # hours\n"
              "PersistenceInterval=0\n"
              "PersistenceMultiplier=2       # weeks\n"
              "PingMethod=0                  # all in turn\n"
              "PingInterval=0\n"
              "PingTimeOut=0\n"
              "PingRetries=0\n");
}

}  // namespace
}  // namespace findlark::tools
