/*
 * Keeps a hive's keys in a map ordered by TKeyPathLess, where a backslash sorts below every other
 * byte and ASCII letters fold to lower case, so a key is followed directly by every key below it.
 * KeyExists, DeleteKey and SubKeyNames rely on that order: they start at lower_bound of the path
 * and walk forward only while entries equal the path or lie below it. Values live in each key's
 * vector and are found by a linear case-insensitive scan. CreateKey checks a path with
 * KeyPathProblem before adding it; the lookups accept any text.
 */
#include "platform/hive.h"

#include "platform/utf.h"

#include <algorithm>

namespace findlark {
namespace {

unsigned char FoldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Only A to Z are folded; bytes of multi-byte UTF-8 characters (0x80 and up) compare as they
    // are.
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Folds case and makes the separator sort before every other character, which
// gives component-wise order with one pass.
unsigned char PathOrderByte(char c) { return c == '\\' ? 0 : FoldAscii(c); }

// True for the path, a backslash and at least one more character: "A\B\C" lies below "a\b", but
// "A\B" and "A\BC" do not.
bool IsBelow(std::string_view candidate, std::string_view path) {
    return candidate.size() > path.size() + 1 && candidate[path.size()] == '\\' &&
           SameTextAscii(candidate.substr(0, path.size()), path);
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

bool TKeyPathLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return PathOrderByte(x) < PathOrderByte(y); });
}

std::string KeyPathProblem(std::string_view path) {
    if (path.empty())
        return "the key name is empty";
    if (!IsValidUtf8(path))
        return "the key name is not valid UTF-8";
    std::size_t start = 0;
    for (;;) {
        const auto end = path.find('\\', start);
        // A part runs from start to the next backslash or to the end, so "A\\B" and a trailing
        // "A\" both produce an empty part.
        const auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty())
            return "the key name has an empty part";
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return "the key name contains a control character";
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
}

const THiveValue* THiveKey::FindValue(std::string_view name) const {
    for (const auto& value : Values)
        if (SameTextAscii(value.Name, name))
            return &value;
    return nullptr;
}

void THiveKey::SetValue(THiveValue value) {
    for (auto& existing : Values)
        if (SameTextAscii(existing.Name, value.Name)) {
            // The stored Name keeps its first spelling and the value keeps its place; only type
            // and data are replaced.
            existing.Type = value.Type;
            existing.Data = std::move(value.Data);
            return;
        }
    Values.push_back(std::move(value));
}

bool THiveKey::DeleteValue(std::string_view name) {
    const auto it = std::find_if(Values.begin(), Values.end(),
                                 [name](const THiveValue& value) { return SameTextAscii(value.Name, name); });
    if (it == Values.end())
        return false;
    Values.erase(it);
    return true;
}

const THiveKey* THive::FindKey(std::string_view path) const {
    // The transparent comparator lets a string_view be looked up without building a string, and
    // case is ignored, so "hkey_x" finds "HKEY_X".
    const auto it = FKeys.find(path);
    return it == FKeys.end() ? nullptr : &it->second;
}

THiveKey* THive::FindKey(std::string_view path) {
    const auto it = FKeys.find(path);
    return it == FKeys.end() ? nullptr : &it->second;
}

THiveKey& THive::CreateKey(std::string_view path) {
    if (const auto problem = KeyPathProblem(path); !problem.empty())
        throw ERegistryException("Invalid registry key \"" + std::string(path) + "\": " + problem);
    auto it = FKeys.find(path);
    if (it == FKeys.end())
        it = FKeys.emplace(std::string(path), THiveKey{std::string(path), {}}).first;
    return it->second;
}

bool THive::KeyExists(std::string_view path) const {
    // The keys below a path follow it directly in the map's order.
    const auto it = FKeys.lower_bound(path);
    // Because a backslash orders as 0, "A\B\C" sorts before "A\BC", so the first entry at or after
    // the path is either the key itself or a key below it when any exist.
    return it != FKeys.end() && (SameTextAscii(it->first, path) || IsBelow(it->first, path));
}

bool THive::DeleteKey(std::string_view path) {
    auto it = FKeys.lower_bound(path);
    bool existed = false;
    while (it != FKeys.end() && (SameTextAscii(it->first, path) || IsBelow(it->first, path))) {
        // erase returns the following entry, so the loop removes the whole contiguous run of the
        // key and its descendants.
        it = FKeys.erase(it);
        existed = true;
    }
    return existed;
}

std::vector<std::string> THive::SubKeyNames(std::string_view path) const {
    std::vector<std::string> names;
    for (auto it = FKeys.lower_bound(path); it != FKeys.end(); ++it) {
        const std::string_view candidate = it->first;
        // The key itself comes first in the run and is not one of its own subkeys.
        if (SameTextAscii(candidate, path))
            continue;
        if (!IsBelow(candidate, path))
            break;
        const auto rest = candidate.substr(path.size() + 1);
        const auto name = rest.substr(0, rest.find('\\'));
        // Deeper keys repeat their first component: keys P\A, P\A\X and P\B give "A" once and then
        // "B". Those repeats are adjacent in map order, so comparing with the last name is enough
        // to drop them; P\A\X alone also yields "A".
        if (names.empty() || !SameTextAscii(names.back(), name))
            names.emplace_back(name);
    }
    return names;
}

}  // namespace findlark
