/*
 * Reads and writes the service settings as registry values, one subkey per group, driven by two
 * tables. kGroupValues pairs each group value with a TSettings member and a default; kRuntime
 * holds the two crawl dates, kept as raw binary. LoadSettings fills GlobalDBConnection first, then
 * fills the account and the table values under SettingsLock. SaveSettings writes either the
 * settings or the dates inside one TRegistryUpdate. The reader falls back to defaults without
 * creating subkeys, while the writer creates any missing subkey.
 */
#include "indexer/config/settings_store.h"

#include <charconv>
#include <cstring>

#include "indexer/config/logon.h"
#include "indexer/config/user_pass.h"
#include "indexer/core/globals.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace findlark::indexer {
namespace {

using TIntField = std::int32_t findlark::TSettings::*;
using TStringField = std::string findlark::TSettings::*;
using TDateField = TDateTime TRealTimeSettings::*;

// The values after the account, in the order they are read and written: an integer
// (Int set) or a list in comma text (List set).
struct TGroupValue {
    const char* Subkey;
    const char* Name;
    TIntField Int;
    TStringField List;
    std::int32_t Default;
};

using S = findlark::TSettings;
// Each row sets exactly one of Int and List; Default applies only to Int rows, and list rows
// default to the empty string. Load and save both loop over this table in order, so a new setting
// needs only one row.
constexpr TGroupValue kGroupValues[] = {
    {"Indexing", "NumOfThreads", &S::NumOfThreads, nullptr, 10},
    {"Files", "ToBeIndexedMode", &S::FileTypesToBeIndexedMode, nullptr, 0},
    {"Files", "ToBeIndexedList", nullptr, &S::FileTypesToBeIndexedList, 0},
    {"Computers", "ToBeIndexedMode", &S::ComputersToBeIndexedMode, nullptr, 0},
    {"Computers", "ToBeIndexedList", nullptr, &S::ComputersToBeIndexedList, 0},
    {"Folders", "ToBeIndexedSharedMode", &S::SharedFoldersToBeIndexed, nullptr, 0},
    {"Folders", "ToBeIndexedMode", &S::FoldersToBeIndexedMode, nullptr, 0},
    {"Folders", "ToBeIndexedList", nullptr, &S::FoldersToBeIndexedList, 0},
    {"Schedule", "CompleteCrawlInterval", &S::CompleteCrawlInterval, nullptr, 24},
    {"Schedule", "CompleteCrawlMultiplier", &S::CompleteCrawlMultiplier, nullptr, 0},
    {"Schedule", "IncrementalCrawlInterval", &S::IncrementalCrawlInterval, nullptr, 3},
    {"Schedule", "IncrementalCrawlMultiplier", &S::IncrementalCrawlMultiplier, nullptr, 0},
    {"Schedule", "PersistenceInterval", &S::PersistenceInterval, nullptr, 2},
    {"Schedule", "PersistenceMultiplier", &S::PersistenceMultiplier, nullptr, 2},
    {"Ping", "Method", &S::PingMethod, nullptr, 0},
    {"Ping", "Interval", &S::PingInterval, nullptr, 30},
    {"Ping", "Timeout", &S::PingTimeOut, nullptr, 1000},
    {"Ping", "Retries", &S::PingRetries, nullptr, 1},
};

struct TDateValue {
    const char* Name;
    TDateField Field;
};
// Stored as 8-byte binary values under the Runtime subkey; an absent value reads as 0.
constexpr TDateValue kRuntime[] = {
    {"LastCompleteCrawl", &TRealTimeSettings::LastCompleteCrawl},
    {"LastIncrementalCrawl", &TRealTimeSettings::LastIncrementalCrawl},
};

std::string SubkeyPath(const char* subkey) { return std::string(kSettingsKey) + "\\" + subkey; }

// Reads values of the settings key's subkeys; an absent subkey or value gives the
// default, a value of the wrong type raises.
class TSettingsReader {
public:
    explicit TSettingsReader(TRegistry& registry) : FRegistry(registry) {}

    std::string String(const char* subkey, const char* name, const std::string& fallback) {
        if (!Open(subkey, name)) return fallback;
        return FRegistry.ReadString(name);
    }

    std::int32_t Integer(const char* subkey, const char* name, std::int32_t fallback) {
        if (!Open(subkey, name)) return fallback;
        // A value stored as a string is parsed instead: "12" gives 12, while "12x", "" or a number
        // beyond int32 gives the fallback.
        if (FRegistry.GetDataType(name) != TRegDataType::rdString) return FRegistry.ReadInteger(name);
        const std::string text = FRegistry.ReadString(name);
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
    }

    TDateTime Date(const char* subkey, const char* name) {
        if (!Open(subkey, name)) return 0;
        const TBytes data = FRegistry.ReadBinaryData(name);
        // Only an 8-byte value is accepted, the size of the double it is decoded into.
        if (data.size() != sizeof(double))
            throw ERegistryException("Invalid data size for '" + std::string(name) + "'");
        std::uint64_t bits = 0;
        // Bytes are little-endian, byte 0 least significant, assembled from the last byte down;
        // the bits are then reinterpreted as a double, matching what the writer's Date stores.
        for (std::size_t i = data.size(); i-- > 0;) bits = (bits << 8) | data[i];
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    bool Open(const char* subkey, const char* name) {
        // Opening with create set to false leaves an absent subkey uncreated, so a lookup adds
        // nothing to the hive.
        return FRegistry.OpenKey(SubkeyPath(subkey), false) && FRegistry.ValueExists(name);
    }

    TRegistry& FRegistry;
};

class TSettingsWriter {
public:
    explicit TSettingsWriter(TRegistry& registry) : FRegistry(registry) {}

    void String(const char* subkey, const char* name, const std::string& value) {
        Open(subkey);
        FRegistry.WriteString(name, value);
    }
    void Integer(const char* subkey, const char* name, std::int32_t value) {
        Open(subkey);
        FRegistry.WriteInteger(name, value);
    }
    void Date(const char* subkey, const char* name, TDateTime value) {
        Open(subkey);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        TBytes data(sizeof bits);
        // Byte i takes bits 8i to 8i+7, so the stored byte order is little-endian on any host.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        FRegistry.WriteBinaryData(name, data);
    }

private:
    // Opening with create set to true adds a missing group subkey before the write.
    void Open(const char* subkey) { FRegistry.OpenKey(SubkeyPath(subkey), true); }
    TRegistry& FRegistry;
};

}  // namespace

std::string GetDataFolder() {
    const std::string folder = DataFolderPath();
    // Creates every missing parent; LoadSettings calls this for the default path even when a
    // Primary value is stored.
    ForceDirectories(folder);
    return folder;
}

void LoadSettings(bool logon) {
    TRegistry registry(TRootKey::rkLocalMachine);
    registry.OpenKey(kSettingsKey, true);
    TSettingsReader read(registry);

    // The database values are read before SettingsLock is taken; only the account and group values
    // below are filled under it.
    GlobalDBConnection.ClientLib = read.String("DBParams", "ClientLib", kDefaultClientLib);
    const std::string defaultDatabase = GetDataFolder() + "/primary.db";
    GlobalDBConnection.PrimaryDatabase = read.String("DBParams", "Primary", defaultDatabase);
    GlobalDBConnection.UserName = read.String("DBParams", "Username", kDefaultDbUserName);
    GlobalDBConnection.Password = read.String("DBParams", "Password", kDefaultDbPassword);

    TSectionGuard guard(SettingsLock);
    GlobalSettings.LogonDomain = read.String("Account", "Domain", "");
    GlobalSettings.LogonUserName = read.String("Account", "UserName", "");
    GlobalSettings.LogonPassword = DecodeUserPass(read.String("Account", "UserPass", ""));
    // Logon happens only with a non-empty password and the flag set; LogonInteractiveUser takes
    // SettingsLock again while this guard holds it, and a failed logon stores 0.
    if (!GlobalSettings.LogonPassword.empty() && logon) GlobalSettings.RealTime.Token = LogonInteractiveUser();

    for (const TGroupValue& value : kGroupValues) {
        if (value.Int != nullptr)
            GlobalSettings.*(value.Int) = read.Integer(value.Subkey, value.Name, value.Default);
        else
            GlobalSettings.*(value.List) = read.String(value.Subkey, value.Name, "");
    }
    for (const TDateValue& value : kRuntime)
        GlobalSettings.RealTime.*(value.Field) = read.Date("Runtime", value.Name);
}

void SaveSettings(TSaveScope scope) {
    TRegistry registry(TRootKey::rkLocalMachine);
    registry.OpenKey(kSettingsKey, true);
    // The lock is held across every write and the token hand-off, so settings cannot change
    // partway through a save.
    TSectionGuard guard(SettingsLock);
    {
        TRegistryUpdate update(registry);
        TSettingsWriter write(registry);
        // ssFinal and ssSettings write the same values; any other scope writes only the run-time
        // dates.
        if (scope == TSaveScope::ssFinal || scope == TSaveScope::ssSettings) {
            write.String("DBParams", "ClientLib", GlobalDBConnection.ClientLib);
            write.String("DBParams", "Primary", GlobalDBConnection.PrimaryDatabase);
            write.String("DBParams", "Username", GlobalDBConnection.UserName);
            write.String("DBParams", "Password", GlobalDBConnection.Password);
            write.String("Account", "Domain", GlobalSettings.LogonDomain);
            write.String("Account", "UserName", GlobalSettings.LogonUserName);
            write.String("Account", "UserPass", EncodeUserPass(GlobalSettings.LogonPassword));
            for (const TGroupValue& value : kGroupValues) {
                if (value.Int != nullptr)
                    write.Integer(value.Subkey, value.Name, GlobalSettings.*(value.Int));
                else
                    write.String(value.Subkey, value.Name, GlobalSettings.*(value.List));
            }
        } else {
            for (const TDateValue& value : kRuntime)
                write.Date("Runtime", value.Name, GlobalSettings.RealTime.*(value.Field));
        }
        // Commit is reached only when every write above has succeeded.
        update.Commit();
    }
    if (scope == TSaveScope::ssFinal) {
        // The token is cleared in the settings before it is closed, so GlobalSettings does not
        // keep a closed token even when CloseLogonToken raises.
        const std::uintptr_t token = GlobalSettings.RealTime.Token;
        GlobalSettings.RealTime.Token = 0;
        CloseLogonToken(token);
    }
}

}  // namespace findlark::indexer
