#pragma once
// Registry access in the manner of the platform's registry class, over hive files:
// HKEY_LOCAL_MACHINE is the service hive, HKEY_CURRENT_USER the user's hive.
//
// Key names are paths relative to the open key, or to the root when they begin with
// a backslash. Reads come from the hive as this object last loaded it (when a key is
// opened, and after each of its own writes). Every write goes straight to the file
// under the file's lock; between BeginUpdate and EndUpdate writes are collected and
// reach the file together, under one lock and one rename, on EndUpdate.

#include "platform/hive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace findlark {

enum class TRootKey { rkLocalMachine, rkCurrentUser };

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
public:
    explicit TRegistry(TRootKey root = TRootKey::rkCurrentUser);

    TRootKey RootKey() const { return FRootKey; }
    // Selects another hive and closes the open key; not during an update.
    void SetRootKey(TRootKey root);
    // The hive file behind the root key.
    std::string HiveFileName() const;

    // Makes the key the open key; when it does not exist, creates it (writing its
    // empty section) if canCreate, else returns false and leaves the open key as is.
    bool OpenKey(std::string_view key, bool canCreate);
    // Back to the root.
    void CloseKey();
    // The open key's path below the root, without a leading backslash.
    std::string CurrentPath() const { return FCurrentPath; }

    bool KeyExists(std::string_view key);
    // Deletes the key with every key below it; false when it did not exist.
    bool DeleteKey(std::string_view key);
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();

    // Values of the open key. GetDataType gives rdUnknown and GetDataSize -1 for an
    // absent value; the size counts the bytes of the data (of the UTF-8 text for a
    // string). Reads raise ERegistryException when the value is absent or of
    // another type ("Invalid data type for ..."), so callers can tell both apart
    // with ValueExists and GetDataType first.
    bool ValueExists(std::string_view name);
    TRegDataType GetDataType(std::string_view name);
    int GetDataSize(std::string_view name);
    std::string ReadString(std::string_view name);            // REG_SZ
    std::int32_t ReadInteger(std::string_view name);          // REG_DWORD
    TBytes ReadBinaryData(std::string_view name);             // REG_BINARY
    void WriteString(std::string_view name, std::string_view value);  // UTF-8 text
    void WriteInteger(std::string_view name, std::int32_t value);
    void WriteBinaryData(std::string_view name, const TBytes& value);
    bool DeleteValue(std::string_view name);

    // Collects the following writes; EndUpdate writes them all at once, CancelUpdate
    // drops them. Not nested. When EndUpdate fails nothing of the update is written.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    bool Updating() const { return FUpdating; }

private:
    using TChange = std::function<bool(THive&)>;

    std::string RootName() const;
    std::string FullPath(std::string_view relative) const;
    std::string ResolveKey(std::string_view key) const;
    THive& Hive();
    void Reload();
    bool Change(const TChange& change);
    const THiveValue* FindValue(std::string_view name);
    const THiveValue& ValueOfType(std::string_view name, std::uint32_t type);
    void WriteValue(std::string_view name, std::uint32_t type, TBytes data);

    TRootKey FRootKey;
    std::string FCurrentPath;
    std::optional<THive> FHive;
    bool FUpdating = false;
    std::vector<TChange> FPending;
};

// Brackets an update: ends it with Commit, cancels it when left without.
class TRegistryUpdate {
public:
    explicit TRegistryUpdate(TRegistry& registry) : FRegistry(registry) { FRegistry.BeginUpdate(); }
    ~TRegistryUpdate() {
        if (FRegistry.Updating())
            FRegistry.CancelUpdate();
    }
    TRegistryUpdate(const TRegistryUpdate&) = delete;
    TRegistryUpdate& operator=(const TRegistryUpdate&) = delete;
    void Commit() { FRegistry.EndUpdate(); }

private:
    TRegistry& FRegistry;
};

}  // namespace findlark
