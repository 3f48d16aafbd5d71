/*
 * Exercises the settings store against a registry-export text file under the fixture's root.
 * LoadSettings fills GlobalSettings and GlobalDBConnection from that file, and SaveSettings writes
 * one scope back at a time. The tests cover the defaults of a first load, which values each scope
 * writes, a save-and-load round trip, type checks on stored values, and a malformed file. They
 * check the file's raw text for expected value lines.
 */
#include "indexer/config/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "indexer/tests/indexer_fixture.h"
#include "platform/hive.h"
#include "tests/support/param_name.h"

namespace findlark::indexer {
namespace {

using findlark::testsupport::ReadFile;
using findlark::testsupport::WriteFile;

// Helpers for the one hive file the store reads and writes; WriteHive prepends the REGEDIT4 header
// and blank line, so a case supplies only its key sections.
class SettingsStoreTest : public testsupport::TIndexerTest {
protected:
    std::string HivePath() const { return Root("etc/findlark/system.reg"); }
    std::string HiveText() const { return ReadFile(HivePath()); }
    void WriteHive(const std::string& sections) { WriteFile(HivePath(), "REGEDIT4\n\n" + sections); }
};

// With no hive yet, a load must give every default and create the data folder, and the key must
// hold no name=value line, which is why no '=' may appear in the text.
TEST_F(SettingsStoreTest, FirstLoadGivesDefaultsCreatesDataFolderAndWritesNoValue) {
    LoadSettings(false);
    const std::string dataFolder = Root("var/lib/brindlewood/findlark");
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder));
    EXPECT_EQ(GlobalDBConnection.ClientLib, "libfbclient.so.2");
    EXPECT_EQ(GlobalDBConnection.PrimaryDatabase, dataFolder + "/primary.db");
    EXPECT_EQ(GlobalDBConnection.UserName, "SYSDBA");
    EXPECT_EQ(GlobalDBConnection.Password, "quillborn");
    EXPECT_EQ(GlobalSettings.NumOfThreads, 10);
    EXPECT_EQ(GlobalSettings.CompleteCrawlInterval, 24);
    EXPECT_EQ(GlobalSettings.IncrementalCrawlInterval, 3);
    EXPECT_EQ(GlobalSettings.PersistenceInterval, 2);
    EXPECT_EQ(GlobalSettings.PersistenceMultiplier, 2);
    EXPECT_EQ(GlobalSettings.PingInterval, 30);
    EXPECT_EQ(GlobalSettings.PingTimeOut, 1000);
    EXPECT_EQ(GlobalSettings.PingRetries, 1);
    EXPECT_EQ(GlobalSettings.RealTime.LastCompleteCrawl, 0);
    EXPECT_EQ(GlobalSettings.RealTime.Token, 0u);
    // The key exists now, but it holds no value.
    EXPECT_EQ(HiveText().find('='), std::string::npos) << HiveText();
}

// ssSettings writes NumOfThreads 10 as dword 0000000a but nothing of the Runtime key. ssRuntime
// then writes each crawl time as eight hex bytes, so the untouched LastIncrementalCrawl, still 0,
// shows as eight zero bytes.
TEST_F(SettingsStoreTest, ScopesWriteTheirOwnValues) {
    LoadSettings(false);
    SaveSettings(TSaveScope::ssSettings);
    std::string text = HiveText();
    EXPECT_NE(text.find("\"NumOfThreads\"=dword:0000000a"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ClientLib\"=\"libfbclient.so.2\""), std::string::npos);
    EXPECT_NE(text.find("\"Retries\"=dword:00000001"), std::string::npos);
    EXPECT_EQ(text.find("Runtime"), std::string::npos);

    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.RealTime.LastCompleteCrawl = 1.5;  // 1899-12-31 12:00
    }
    SaveSettings(TSaveScope::ssRuntime);
    text = HiveText();
    EXPECT_NE(text.find("\"LastCompleteCrawl\"=hex:00,00,00,00,00,00,f8,3f"), std::string::npos) << text;
    EXPECT_NE(text.find("\"LastIncrementalCrawl\"=hex:00,00,00,00,00,00,00,00"), std::string::npos);
}

// The values stress quoting, commas, spaces, UTF-8 bytes, an encoded password long enough to need
// a line break, and a database password with a quote and a backslash. After both scopes are saved
// and the globals cleared, a load must give back equal structures.
TEST_F(SettingsStoreTest, SavedSettingsLoadBackUnchanged) {
    LoadSettings(false);
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.LogonDomain = "LAB";
        GlobalSettings.LogonUserName = "crawler";
        GlobalSettings.LogonPassword = std::string(60, 'p');  // stored with a line break inside
        GlobalSettings.FileTypesToBeIndexedMode = 1;
        GlobalSettings.FileTypesToBeIndexedList = "*.mp3,\"my file.*\",caf\xC3\xA9.*";
        GlobalSettings.ComputersToBeIndexedMode = 3;
        GlobalSettings.ComputersToBeIndexedList = "\"10.0.0.1 - 10.0.0.9\"";
        GlobalSettings.PingMethod = 2;
        GlobalSettings.RealTime.LastIncrementalCrawl = 45000.25;
    }
    GlobalDBConnection.Password = "s\"ecret\\";
    SaveSettings(TSaveScope::ssSettings);
    SaveSettings(TSaveScope::ssRuntime);
    const TSettings saved = GlobalSettings;
    const TDBConnection savedConnection = GlobalDBConnection;
    // The escaped CR LF in the file comes from the encoded form of the 60-character logon
    // password.
    EXPECT_NE(HiveText().find("\\r\\n"), std::string::npos);

    GlobalSettings.Clear();
    GlobalDBConnection.Clear();
    LoadSettings(false);
    EXPECT_EQ(GlobalSettings, saved);
    EXPECT_EQ(GlobalDBConnection, savedConnection);
}

struct TypeCase {
    const char* values;  // lines of the Indexing and Runtime keys
    bool raises;
    // Expected NumOfThreads when the case loads; unused when it raises.
    std::int32_t threads;
};

class SettingsValueTypeTest : public SettingsStoreTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SettingsValueTypeTest, ReadsOrRaises) {
    WriteHive(GetParam().values);
    if (GetParam().raises) {
        EXPECT_THROW(LoadSettings(false), Exception);
    } else {
        LoadSettings(false);
        EXPECT_EQ(GlobalSettings.NumOfThreads, GetParam().threads);
    }
}

// A string that parses as a number gives that number, and one that does not keeps the default 10.
// A value of the wrong type raises: hex for NumOfThreads, a dword for ClientLib, four hex bytes or
// a string for LastCompleteCrawl, and a UserPass that is not base64.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValueTypeTest,
    ::testing::Values(
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Indexing]\n\"NumOfThreads\"=\"15\"\n", false, 15},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Indexing]\n\"NumOfThreads\"=\"many\"\n", false, 10},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Indexing]\n\"NumOfThreads\"=hex:01,02\n", true, 0},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\DBParams]\n\"ClientLib\"=dword:00000001\n", true, 0},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Runtime]\n\"LastCompleteCrawl\"=hex:00,00,00,00\n", true, 0},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Runtime]\n\"LastCompleteCrawl\"=\"0\"\n", true, 0},
        TypeCase{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Account]\n\"UserPass\"=\"not base64!\"\n", true, 0}),
                         findlark::testsupport::CaseIndex{});

// A dword that cannot be read must make the load raise with the file's name in the message. Saving
// afterwards must raise too, and the file must keep its exact text.
TEST_F(SettingsStoreTest, MalformedHiveIsAnErrorNamingTheFileAndIsKept) {
    WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Indexing]\n\"NumOfThreads\"=dword:xyz\n");
    const std::string before = HiveText();
    try {
        LoadSettings(false);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("system.reg"), std::string::npos) << error.what();
    }
    EXPECT_THROW(SaveSettings(TSaveScope::ssSettings), Exception);
    EXPECT_EQ(HiveText(), before);
}

}  // namespace
}  // namespace findlark::indexer
