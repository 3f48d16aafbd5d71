/*
 * TRegistry reads and writes named values under backslash-separated keys in one hive file, chosen
 * by the root key: the service hive for local machine and the user hive otherwise. Reads use a
 * hive cached on first use, and OpenKey and KeyExists drop that cache so they see the file's
 * current keys. Outside an update, each change goes through UpdateHiveFile, and the hive it
 * returns becomes the cache. Between BeginUpdate and EndUpdate, changes apply to the cache and are
 * queued, then replayed in order in a single file update.
 */
#include "platform/registry.h"

#include "platform/hive_store.h"
#include "platform/paths.h"
#include "platform/utf.h"

namespace findlark {
namespace {

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

void CheckValueName(std::string_view name) {
    if (!IsValidUtf8(name))
        throw ERegistryException("Invalid registry value name: it is not valid UTF-8");
}

}  // namespace

TRegistry::TRegistry(TRootKey root) : FRootKey(root) {}

// The open key is cleared because its path is relative to the old root, and the cache is dropped
// so the other hive file is loaded.
void TRegistry::SetRootKey(TRootKey root) {
    if (FUpdating)
        throw ERegistryException("The root key cannot change during an update");
    FRootKey = root;
    FCurrentPath.clear();
    FHive.reset();
}

std::string TRegistry::HiveFileName() const {
    return FRootKey == TRootKey::rkLocalMachine ? ServiceHivePath() : UserHivePath();
}

std::string TRegistry::RootName() const {
    return FRootKey == TRootKey::rkLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string TRegistry::FullPath(std::string_view relative) const {
    // "Software\\App" under local machine gives "HKEY_LOCAL_MACHINE\\Software\\App". An empty
    // relative path stands for the root itself.
    return relative.empty() ? RootName() : RootName() + "\\" + std::string(relative);
}

// A leading backslash makes the key start from the root; otherwise the key is appended to the open
// key. With "A" open, "Sub" gives "A\\Sub", "" gives "A", and "\\" gives the root (empty).
// Trailing backslashes are dropped, and an empty result skips the KeyPathProblem check.
std::string TRegistry::ResolveKey(std::string_view key) const {
    std::string relative;
    if (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    else
        relative = FCurrentPath;
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    if (!key.empty()) {
        if (!relative.empty())
            relative += '\\';
        relative += key;
    }
    if (!relative.empty())
        if (const auto problem = KeyPathProblem(relative); !problem.empty())
            throw ERegistryException("Invalid registry key " + Quoted(relative) + ": " + problem);
    return relative;
}

THive& TRegistry::Hive() {
    if (!FHive)
        FHive = LoadHiveFile(HiveFileName());
    return *FHive;
}

void TRegistry::Reload() {
    // An update in progress lives in the loaded hive.
    if (!FUpdating)
        FHive.reset();
}

bool TRegistry::Change(const TChange& change) {
    if (FUpdating) {
        // The change takes effect in the cache at once, so reads during the update see it, and it
        // is queued for EndUpdate to replay against the file.
        const bool result = change(Hive());
        FPending.push_back(change);
        return result;
    }
    bool result = false;
    // result holds what the change returned inside the callback.
    FHive = UpdateHiveFile(HiveFileName(), [&](THive& hive) { result = change(hive); });
    return result;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    const std::string relative = ResolveKey(key);
    Reload();
    // The root (an empty path) always exists and needs no lookup.
    if (!relative.empty() && !Hive().KeyExists(FullPath(relative))) {
        if (!canCreate)
            return false;
        const std::string path = FullPath(relative);
        // The path is captured by value because during an update the change is stored and run
        // again later in EndUpdate.
        Change([path](THive& hive) {
            hive.CreateKey(path);
            return true;
        });
    }
    // The open key moves only on success; a false return leaves the previous key open.
    FCurrentPath = relative;
    return true;
}

void TRegistry::CloseKey() { FCurrentPath.clear(); }

bool TRegistry::KeyExists(std::string_view key) {
    const std::string relative = ResolveKey(key);
    Reload();
    return relative.empty() || Hive().KeyExists(FullPath(relative));
}

bool TRegistry::DeleteKey(std::string_view key) {
    const std::string relative = ResolveKey(key);
    if (relative.empty())
        throw ERegistryException("The root key cannot be deleted");
    const std::string path = FullPath(relative);
    return Change([path](THive& hive) { return hive.DeleteKey(path); });
}

std::vector<std::string> TRegistry::GetKeyNames() { return Hive().SubKeyNames(FullPath(FCurrentPath)); }

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    // A missing open key gives an empty list.
    if (const THiveKey* key = Hive().FindKey(FullPath(FCurrentPath)))
        for (const auto& value : key->Values)
            names.push_back(value.Name);
    return names;
}

const THiveValue* TRegistry::FindValue(std::string_view name) {
    const THiveKey* key = Hive().FindKey(FullPath(FCurrentPath));
    return key ? key->FindValue(name) : nullptr;
}

bool TRegistry::ValueExists(std::string_view name) { return FindValue(name) != nullptr; }

TRegDataType TRegistry::GetDataType(std::string_view name) {
    const THiveValue* value = FindValue(name);
    if (!value)
        return TRegDataType::rdUnknown;
    switch (value->Type) {
    case kRegSz: return TRegDataType::rdString;
    case kRegExpandSz: return TRegDataType::rdExpandString;
    case kRegDword: return TRegDataType::rdInteger;
    case kRegBinary: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
    }
}

int TRegistry::GetDataSize(std::string_view name) {
    const THiveValue* value = FindValue(name);
    // -1 marks a missing value, as opposed to an empty one (0).
    return value ? static_cast<int>(value->Data.size()) : -1;
}

const THiveValue& TRegistry::ValueOfType(std::string_view name, std::uint32_t type) {
    const THiveValue* value = FindValue(name);
    // A missing value and a value of the wrong type raise different messages.
    if (!value)
        throw ERegistryException("Failed to get data for " + Quoted(name));
    if (value->Type != type)
        throw ERegistryException("Invalid data type for " + Quoted(name));
    return *value;
}

std::string TRegistry::ReadString(std::string_view name) {
    const auto& data = ValueOfType(name, kRegSz).Data;
    return {data.begin(), data.end()};
}

std::int32_t TRegistry::ReadInteger(std::string_view name) {
    const auto& data = ValueOfType(name, kRegDword).Data;
    if (data.size() != 4)
        throw ERegistryException("Invalid data size for " + Quoted(name));
    std::uint32_t number = 0;
    // The bytes are read last to first, so stored bytes {0x78, 0x56, 0x34, 0x12} give 0x12345678.
    for (std::size_t i = 4; i-- > 0;)
        number = (number << 8) | data[i];
    return static_cast<std::int32_t>(number);
}

TBytes TRegistry::ReadBinaryData(std::string_view name) { return ValueOfType(name, kRegBinary).Data; }

void TRegistry::WriteValue(std::string_view name, std::uint32_t type, TBytes data) {
    CheckValueName(name);
    const std::string path = FullPath(FCurrentPath);
    THiveValue value{std::string(name), type, std::move(data)};
    // Writing into a key that someone else deleted meanwhile creates it again.
    Change([path, value](THive& hive) {
        // value is captured by copy, so the same value can be replayed at EndUpdate.
        hive.CreateKey(path).SetValue(value);
        return true;
    });
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    if (!IsValidUtf8(value))
        throw ERegistryException("Invalid data for " + Quoted(name) + ": the text is not valid UTF-8");
    WriteValue(name, kRegSz, TBytes(value.begin(), value.end()));
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    // Written low byte first to match ReadInteger, so -1 becomes four 0xFF bytes.
    const auto number = static_cast<std::uint32_t>(value);
    WriteValue(name, kRegDword,
               {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)});
}

void TRegistry::WriteBinaryData(std::string_view name, const TBytes& value) { WriteValue(name, kRegBinary, value); }

bool TRegistry::DeleteValue(std::string_view name) {
    const std::string path = FullPath(FCurrentPath);
    const std::string valueName(name);
    // Gives false when the key or the value is missing. During an update, the answer comes from
    // the cache.
    return Change([path, valueName](THive& hive) {
        THiveKey* key = hive.FindKey(path);
        return key != nullptr && key->DeleteValue(valueName);
    });
}

void TRegistry::BeginUpdate() {
    if (FUpdating)
        throw ERegistryException("A registry update is already in progress");
    // The cache is dropped so the update starts from the file's current content.
    FHive.reset();
    Hive();  // a malformed file fails here, before any change is collected
    FUpdating = true;
    FPending.clear();
}

void TRegistry::EndUpdate() {
    if (!FUpdating)
        throw ERegistryException("No registry update is in progress");
    std::vector<TChange> pending;
    // The queue is taken and FUpdating cleared before writing, so a failed write still ends the
    // update.
    pending.swap(FPending);
    FUpdating = false;
    // An update with no changes writes nothing.
    if (pending.empty())
        return;
    try {
        FHive = UpdateHiveFile(HiveFileName(), [&pending](THive& hive) {
            for (const auto& change : pending)
                change(hive);
        });
    } catch (...) {
        // The cache already holds the queued changes, so it is dropped and the next read loads the
        // file as it is.
        FHive.reset();
        throw;
    }
}

void TRegistry::CancelUpdate() {
    FPending.clear();
    FUpdating = false;
    // Dropping the cache also discards the changes already applied to it.
    FHive.reset();
}

}  // namespace findlark
