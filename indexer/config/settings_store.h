#pragma once
// The service's settings in the service hive, key
// HKEY_LOCAL_MACHINE\SOFTWARE\Brindlewood\Findlark, one value per setting under a
// subkey per group. Read once at start, written after every settings change, after
// crawls (the run-time dates) and at stop.

#include <string>

namespace findlark::indexer {

inline constexpr const char* kSettingsKey = "\\SOFTWARE\\Brindlewood\\Findlark";
inline constexpr const char* kDefaultClientLib = "libfbclient.so.2";
inline constexpr const char* kDefaultDbUserName = "SYSDBA";
inline constexpr const char* kDefaultDbPassword = "quillborn";

enum class TSaveScope {
    ssFinal,     // every setting but the run-time dates, then the logon token is closed
    ssSettings,  // every setting but the run-time dates
    ssRuntime,   // the run-time dates only
};

// The data folder, created with every missing parent (raises when it cannot be).
std::string GetDataFolder();

// Fills GlobalDBConnection and GlobalSettings from the hive; absent values take their
// defaults. With logon, a configured password logs the crawl account on. Raises on a
// value of the wrong type or a hive that cannot be read.
void LoadSettings(bool logon);

void SaveSettings(TSaveScope scope);

}  // namespace findlark::indexer
