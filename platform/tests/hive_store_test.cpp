/*
 * Exercises the hive file store on disk: the first write creating the folder and a private file,
 * refusing to overwrite a malformed file, and errors that name the file. It also covers several
 * forked processes updating at once, a writer that dies under the lock, and a change that raises.
 * The fixture points FPath into a temporary folder whose etc/findlark subfolder does not exist
 * yet.
 */
#include "platform/hive_store.h"

#include "platform/atomic_file.h"
#include "platform/hive_text.h"
#include "platform/registry.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace findlark {
namespace {

using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, since directory order is unspecified and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void SetString(THive& hive, const std::string& key, const std::string& name, const std::string& text) {
    hive.CreateKey(key).SetValue({name, kRegSz, TBytes(text.begin(), text.end())});
}

// Runs body in a child process and returns its exit status.
template <class TBody>
pid_t Spawn(TBody body) {
    // The child runs body and leaves with _exit, so the parent's gtest state and exit handlers
    // never run a second time; code 3 marks a body that raised.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    // Death by a signal or a failed wait gives -1, which no exit status can equal.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class HiveStore : public ::testing::Test {
protected:
    TTempDir FTemp;
    std::string FPath = FTemp / "etc/findlark/system.reg";
};

TEST_F(HiveStore, MissingFileIsEmptyAndFirstWriteCreatesFolderAndPrivateFile) {
    EXPECT_TRUE(LoadHiveFile(FPath).Keys().empty());
    UpdateHiveFile(FPath, [](THive& hive) { SetString(hive, "HKEY_LOCAL_MACHINE\\K", "Password", "secret"); });
    struct stat info {};
    ASSERT_EQ(::stat(FPath.c_str(), &info), 0);
    // Only the permission bits are compared: 0600, readable and writable by the owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // The rename is the only visible step: no temporary is left beside the file.
    EXPECT_EQ(FolderEntries(FTemp / "etc/findlark"), (std::vector<std::string>{"system.reg", "system.reg.lock"}));
    EXPECT_NE(LoadHiveFile(FPath).FindKey("HKEY_LOCAL_MACHINE\\K"), nullptr);
}

TEST_F(HiveStore, RegistryNeverOverwritesMalformedFile) {
    std::filesystem::create_directories(FTemp / "etc/findlark");
    const std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:zz\n";
    WriteFile(FPath, broken);
    // With the root at the temporary folder, the registry meets the broken file; both an open that
    // creates a key and a write must raise without touching it.
    testsupport::TScopedEnvironment root("FINDLARK_ROOT", FTemp.Path());
    TRegistry registry(TRootKey::rkLocalMachine);
    EXPECT_THROW(registry.OpenKey("Other", true), EHiveFormatError);
    EXPECT_THROW(registry.WriteString("b", "c"), EHiveFormatError);
    EXPECT_EQ(ReadFile(FPath), broken);
}

TEST_F(HiveStore, UnreadableFileIsAnErrorNamingIt) {
    const std::string folder = FTemp / "folder.reg";
    const std::string fifo = FTemp / "fifo.reg";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {folder, fifo}) {  // a FIFO must not block the reader
        try {
            LoadHiveFile(path);
            ADD_FAILURE() << "read as a hive: " << path;
        } catch (const EOSError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

// Several processes, each writing its own values one write at a time: the lock and
// the re-read under it keep every value.
TEST_F(HiveStore, ConcurrentProcessesLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kWrites = 25;
    std::vector<pid_t> children;
    // 4 processes each write 25 values, one update at a time. Each update re-reads the file under
    // the lock, so a child working from a stale copy would drop another child's values and leave
    // fewer than 25 in some key.
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(Spawn([this, p] {
            for (int i = 0; i < kWrites; ++i)
                UpdateHiveFile(FPath, [&](THive& hive) {
                    SetString(hive, "HKEY_LOCAL_MACHINE\\P" + std::to_string(p), "V" + std::to_string(i), "x");
                });
        }));
    for (const pid_t child : children)
        EXPECT_EQ(WaitExit(child), 0);
    const THive hive = LoadHiveFile(FPath);
    for (int p = 0; p < kProcesses; ++p) {
        const THiveKey* key = hive.FindKey("HKEY_LOCAL_MACHINE\\P" + std::to_string(p));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Values.size(), static_cast<std::size_t>(kWrites));
    }
}

// A writer that dies while it holds the lock leaves the old file, and the next
// writer neither hangs on the lock nor sees the dead writer's temporary.
TEST_F(HiveStore, WriterDyingMidWayLeavesOldFile) {
    UpdateHiveFile(FPath, [](THive& hive) { SetString(hive, "HKEY_LOCAL_MACHINE\\K", "a", "old"); });
    const std::string before = ReadFile(FPath);

    const pid_t child = Spawn([this] {
        UpdateHiveFile(FPath, [](THive& hive) {
            SetString(hive, "HKEY_LOCAL_MACHINE\\K", "a", "new");
            ::_exit(7);  // dies under the lock, before anything is written
        });
    });
    // 7, not 3, shows that the child died inside the change rather than raising out of it.
    EXPECT_EQ(WaitExit(child), 7);
    EXPECT_EQ(ReadFile(FPath), before);

    // What a crash between writing the temporary and the rename leaves behind.
    const std::string stale = TemporaryPrefix(FPath) + "Ab12Cd";
    // The stale temporary holds a torn file, yet loading still reads the real one beside it.
    WriteFile(stale, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"torn");
    EXPECT_NE(LoadHiveFile(FPath).FindKey("HKEY_LOCAL_MACHINE\\K"), nullptr);

    UpdateHiveFile(FPath, [](THive& hive) { SetString(hive, "HKEY_LOCAL_MACHINE\\K", "b", "next"); });
    // The next update clears the stale temporary, and key K then holds both a and b.
    EXPECT_FALSE(std::filesystem::exists(stale));
    const THive hive = LoadHiveFile(FPath);
    const THiveKey* key = hive.FindKey("HKEY_LOCAL_MACHINE\\K");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Values.size(), 2u);
}

TEST_F(HiveStore, FailingChangeWritesNothing) {
    UpdateHiveFile(FPath, [](THive& hive) { SetString(hive, "HKEY_LOCAL_MACHINE\\K", "a", "old"); });
    const std::string before = ReadFile(FPath);
    EXPECT_THROW(UpdateHiveFile(FPath,
                                [](THive& hive) {
                                    SetString(hive, "HKEY_LOCAL_MACHINE\\K", "a", "new");
                                    throw Exception("stop");
                                }),
                 Exception);
    // The exception reaches the caller, and the file keeps its old bytes.
    EXPECT_EQ(ReadFile(FPath), before);
}

}  // namespace
}  // namespace findlark
