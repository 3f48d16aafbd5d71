#include "platform/hive_store.h"

#include "platform/atomic_file.h"
#include "platform/hive_text.h"
#include "platform/paths.h"

namespace findlark {

std::string HiveLockPath(const std::string& path) { return path + ".lock"; }

THive LoadHiveFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return {};
    return ParseHiveText(text, path);
}

THive UpdateHiveFile(const std::string& path, const std::function<void(THive&)>& change) {
    ForceDirectories(ExtractFileDir(path), 0700);
    TFileLock lock(HiveLockPath(path));
    THive hive = LoadHiveFile(path);
    // Compared in normal form, so a file edited by hand is rewritten only when a
    // value really changes.
    const std::string before = FormatHiveText(hive);
    change(hive);
    const std::string after = FormatHiveText(hive);
    if (after != before)
        ReplaceFileAtomically(path, after, kHiveFileMode);
    return hive;
}

}  // namespace findlark
