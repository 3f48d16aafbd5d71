#pragma once
// Hive files on disk: reading them, and changing them under the file's lock so that
// concurrent writers (threads or processes) never lose each other's values.

#include "platform/hive.h"

#include <functional>
#include <string>

namespace findlark {

// Hive files hold passwords, so they are readable by their owner only.
inline constexpr unsigned kHiveFileMode = 0600;

// The file that serialises the writers of a hive: <path>.lock.
std::string HiveLockPath(const std::string& path);

// The hive in the file; a missing file is an empty hive. A malformed file raises
// EHiveFormatError, an unreadable one EOSError, both naming the file.
THive LoadHiveFile(const std::string& path);

// Takes the hive's lock, reads the file as it is now, applies change and, when that
// altered the hive, replaces the file atomically (creating its folder when needed).
// Returns the hive as it now stands. Nothing is written when the file is malformed
// or change raises.
THive UpdateHiveFile(const std::string& path, const std::function<void(THive&)>& change);

}  // namespace findlark
