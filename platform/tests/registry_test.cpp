/*
 * Tests TRegistry against hive files kept in a temporary folder. Local-machine keys go to the
 * service hive below FINDLARK_ROOT, and current-user keys go to XDG_CONFIG_HOME/findlark/user.reg.
 * The fixture points both variables into the folder, so no test reaches real hives. Results are
 * checked on the REGEDIT4 text, or through LoadHiveFile and UpdateHiveFile, which work on the file
 * directly. The tests cover case-insensitive key and value names, typed reads, recursive key
 * deletion, batched updates and rejection of text that is not UTF-8.
 */
#include "platform/registry.h"

#include "platform/hive_store.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace findlark {
namespace {

using testsupport::ReadFile;
using testsupport::TScopedEnvironment;
using testsupport::TTempDir;

// Members are built in declaration order, so FTemp exists before the two variables take paths
// inside it. Destruction runs in reverse, so the variables are restored before the folder is
// removed.
class Registry : public ::testing::Test {
protected:
    TTempDir FTemp;
    TScopedEnvironment FRoot{"FINDLARK_ROOT", FTemp / "root"};
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FTemp / "config"};
    // The service hive path that FINDLARK_ROOT=FTemp/root yields, as the paths test derives it.
    std::string FServiceHive = FTemp / "root/etc/findlark/system.reg";
};

TEST_F(Registry, RootKeysSelectTheirHives) {
    TRegistry machine(TRootKey::rkLocalMachine);
    // The leading backslash makes the path absolute, and true creates the key together with its
    // missing parents.
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\Brindlewood\\Findlark\\Schedule", true));
    machine.WriteInteger("NumOfThreads", 10);
    EXPECT_EQ(machine.HiveFileName(), FServiceHive);
    // The integer 10 is stored as dword:0000000a, and the section ends with a blank line.
    EXPECT_EQ(ReadFile(FServiceHive),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Schedule]\n"
              "\"NumOfThreads\"=dword:0000000a\n\n");

    TRegistry user;  // the current user by default
    // With no key open yet, a path without a leading backslash is taken from the root.
    ASSERT_TRUE(user.OpenKey("Software\\Brindlewood\\Findlark Client\\Search", true));
    EXPECT_EQ(user.HiveFileName(), FTemp / "config/findlark/user.reg");
    // A created key without values still gets a section header of its own.
    EXPECT_EQ(ReadFile(user.HiveFileName()),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brindlewood\\Findlark Client\\Search]\n\n");
}

TEST_F(Registry, OpenKeyWithoutCreateWritesNothing) {
    TRegistry registry(TRootKey::rkLocalMachine);
    // Opening a missing key without create returns false and does not even create the hive file.
    EXPECT_FALSE(registry.OpenKey("SOFTWARE\\Missing", false));
    EXPECT_FALSE(std::filesystem::exists(FServiceHive));
    EXPECT_TRUE(registry.OpenKey("SOFTWARE\\Brindlewood\\Findlark", true));
    // Relative to the open key; names ignore letter case and keep their spelling.
    EXPECT_TRUE(registry.OpenKey("Ping", true));
    EXPECT_EQ(registry.CurrentPath(), "SOFTWARE\\Brindlewood\\Findlark\\Ping");
    // Holds for a parent that appears in the file only as part of its descendants' section names.
    EXPECT_TRUE(registry.KeyExists("\\software\\BRINDLEWOOD"));  // a parent without a section of its own
    EXPECT_TRUE(registry.OpenKey("\\software\\brindlewood\\findlark\\PING", false));
    registry.WriteInteger("Interval", 30);
    // Overwrites the existing "Interval", because names match regardless of case; the first
    // spelling stays.
    registry.WriteInteger("INTERVAL", 31);
    EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{"Interval"});
    EXPECT_EQ(registry.ReadInteger("interval"), 31);
}

// Each read says when the value has another type, so callers can raise their
// "wrong type" errors; absent values are told apart by ValueExists.
TEST_F(Registry, ReadsDetectWrongTypes) {
    {
        // Scoped, so the writer object is gone before the file is edited directly.
        TRegistry writer(TRootKey::rkLocalMachine);
        writer.OpenKey("\\K", true);
        writer.WriteString("S", "ten");
        writer.WriteInteger("I", -2);
        writer.WriteBinaryData("B", {1, 2, 3, 4, 5, 6, 7, 8});
    }
    // A type the programs never write survives and reads as unknown.
    UpdateHiveFile(FServiceHive, [](THive& hive) {
        // Written through THive, since the test writes expand strings only this way.
        hive.CreateKey("HKEY_LOCAL_MACHINE\\K").SetValue({"E", kRegExpandSz, {'x'}});
        // A raw type number with no matching TRegDataType; the case table expects it to read as
        // rdUnknown with its 8 bytes kept.
        hive.CreateKey("HKEY_LOCAL_MACHINE\\K").SetValue({"Q", 11, TBytes(8, 1)});
    });

    TRegistry registry(TRootKey::rkLocalMachine);
    ASSERT_TRUE(registry.OpenKey("\\K", false));
    struct TCase {
        const char* name;
        TRegDataType type;
        // Size -1 marks the absent value, so ValueExists is expected true exactly when size >= 0.
        int size;
        bool isString, isInteger, isBinary;
    };
    const TCase cases[] = {
        {"S", TRegDataType::rdString, 3, true, false, false},
        {"I", TRegDataType::rdInteger, 4, false, true, false},
        {"B", TRegDataType::rdBinary, 8, false, false, true},
        {"E", TRegDataType::rdExpandString, 1, false, false, false},
        {"Q", TRegDataType::rdUnknown, 8, false, false, false},
        {"Absent", TRegDataType::rdUnknown, -1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.ValueExists(c.name), c.size >= 0);
        EXPECT_EQ(registry.GetDataType(c.name), c.type);
        // Sizes are in bytes: "ten" counts 3, with no terminator, the integer 4, and the binary
        // data 8.
        EXPECT_EQ(registry.GetDataSize(c.name), c.size);
        // Each typed read throws ERegistryException on any value of another type and on an absent
        // one.
        if (c.isString)
            EXPECT_EQ(registry.ReadString(c.name), "ten");
        else
            EXPECT_THROW(registry.ReadString(c.name), ERegistryException);
        if (c.isInteger)
            EXPECT_EQ(registry.ReadInteger(c.name), -2);
        else
            EXPECT_THROW(registry.ReadInteger(c.name), ERegistryException);
        if (c.isBinary)
            EXPECT_EQ(registry.ReadBinaryData(c.name), (TBytes{1, 2, 3, 4, 5, 6, 7, 8}));
        else
            EXPECT_THROW(registry.ReadBinaryData(c.name), ERegistryException);
    }
}

TEST_F(Registry, DeleteKeyTakesItsSubkeys) {
    TRegistry registry(TRootKey::rkLocalMachine);
    registry.OpenKey("\\A\\B\\C", true);
    registry.WriteString("v", "1");
    registry.OpenKey("\\A\\Keep", true);
    registry.OpenKey("\\A", false);
    // Only direct subkeys are listed, so C below B does not appear.
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"B", "Keep"}));

    // Relative to \A and matched regardless of case; the subkey C and its value go too.
    EXPECT_TRUE(registry.DeleteKey("b"));
    EXPECT_FALSE(registry.KeyExists("\\A\\B\\C"));
    // False the second time, because the key is gone.
    EXPECT_FALSE(registry.DeleteKey("B"));
    EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Keep"});
    // Only the \A\Keep section is left in the file.
    EXPECT_EQ(LoadHiveFile(FServiceHive).Keys().size(), 1u);
    // The root itself cannot be deleted.
    EXPECT_THROW(registry.DeleteKey("\\"), ERegistryException);
}

// A batch reaches the file at EndUpdate only, applied to the file as it is then,
// so a value another writer stored meanwhile stays.
TEST_F(Registry, UpdateWritesOnceOnTheCurrentFile) {
    TRegistry registry(TRootKey::rkLocalMachine);
    registry.OpenKey("\\Runtime", true);
    // Snapshot taken after OpenKey with create has already written the Runtime section.
    const std::string before = ReadFile(FServiceHive);

    registry.BeginUpdate();
    registry.WriteInteger("A", 1);
    registry.WriteString("B", "two");
    // The batch is visible to its own object at once, though the file is unchanged.
    EXPECT_EQ(registry.ReadInteger("A"), 1);  // visible to this object at once
    EXPECT_EQ(ReadFile(FServiceHive), before);

    TRegistry other(TRootKey::rkLocalMachine);
    other.OpenKey("\\Runtime", false);
    // Written straight to the file while the batch is still open.
    other.WriteInteger("C", 3);

    registry.EndUpdate();
    TRegistry reader(TRootKey::rkLocalMachine);
    reader.OpenKey("\\Runtime", false);
    // C, then A and B: EndUpdate applies the batch to the file as it now is, so C stays first.
    EXPECT_EQ(reader.GetValueNames(), (std::vector<std::string>{"C", "A", "B"}));

    {
        // TRegistryUpdate opens a batch; its destructor discards the batch unless Commit was
        // called.
        TRegistryUpdate update(registry);
        registry.WriteInteger("Dropped", 1);
    }  // left without Commit
    // The discarded write is gone from this object's own view as well.
    EXPECT_FALSE(registry.ValueExists("Dropped"));
    // Reopened so that the reader sees the file as it is now.
    reader.OpenKey("\\Runtime", false);
    EXPECT_FALSE(reader.ValueExists("Dropped"));
}

TEST_F(Registry, RejectsTextThatIsNotUtf8) {
    TRegistry registry(TRootKey::rkLocalMachine);
    registry.OpenKey("\\K", true);
    // Invalid UTF-8 throws in a value's data, in a value name and, with a control character, in a
    // key name.
    EXPECT_THROW(registry.WriteString("v", "\xff"), ERegistryException);
    EXPECT_THROW(registry.WriteString("\xff", "v"), ERegistryException);
    EXPECT_THROW(registry.OpenKey("bad\x01name", true), ERegistryException);
}

}  // namespace
}  // namespace findlark
