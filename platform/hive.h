#pragma once
// The in-memory form of one registry hive: keys with their full paths (root name
// first, components separated by backslashes) and each key's values in their order.
// Key and value names compare without regard to ASCII letter case and keep the
// spelling they were created with.

#include "platform/bytes.h"
#include "platform/errors.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace findlark {

// Registry data types, numbered as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// Errors of the registry layer (a value of another type than asked, a bad key name,
// a malformed hive file).
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

struct THiveValue {
    std::string Name;  // empty: the key's default value
    std::uint32_t Type = kRegNone;
    TBytes Data;       // REG_SZ: the UTF-8 text; REG_DWORD: 4 bytes little-endian; others: raw
};

struct THiveKey {
    std::string Path;
    std::vector<THiveValue> Values;

    const THiveValue* FindValue(std::string_view name) const;
    // Replaces the value of that name where it stands (keeping the name's first
    // spelling) or appends it.
    void SetValue(THiveValue value);
    bool DeleteValue(std::string_view name);
};

bool SameTextAscii(std::string_view a, std::string_view b);

// Orders key paths component by component, ignoring ASCII letter case, so that a
// key is directly followed by the keys below it.
struct TKeyPathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The reason a full key path is not acceptable, or an empty text: every component
// must be non-empty and free of control characters, and the text valid UTF-8.
std::string KeyPathProblem(std::string_view path);

class THive {
public:
    using TKeyMap = std::map<std::string, THiveKey, TKeyPathLess>;

    const THiveKey* FindKey(std::string_view path) const;
    THiveKey* FindKey(std::string_view path);
    // The key of that path, created empty when missing. Raises ERegistryException
    // for a path KeyPathProblem rejects.
    THiveKey& CreateKey(std::string_view path);
    // True when the key or any key below it has a section.
    bool KeyExists(std::string_view path) const;
    // Removes the key and every key below it; false when none of them existed.
    bool DeleteKey(std::string_view path);
    // Names of the keys directly below the path, in sorted order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    const TKeyMap& Keys() const { return FKeys; }

private:
    TKeyMap FKeys;
};

}  // namespace findlark
