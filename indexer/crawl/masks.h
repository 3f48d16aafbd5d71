#pragma once
// File-name masks of the settings: "*" any run of characters, "?" one character,
// "[...]" one character of a set or range ("[a-f]", "[!0-9]" for "not"), every other
// character itself; letters compare without regard to ASCII case only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace findlark::indexer {

class EMaskError : public Exception {
public:
    using Exception::Exception;
};

class TMask {
public:
    // Raises EMaskError for an invalid mask (an unclosed or empty set, a range
    // without its end).
    explicit TMask(std::string_view mask);
    bool Matches(std::string_view name) const;

private:
    struct TElement {
        enum TKind { ekChar, ekAny, ekRun, ekSet } Kind = ekChar;
        char32_t Char = 0;
        bool Negated = false;
        std::vector<std::pair<char32_t, char32_t>> Ranges;
    };
    bool MatchFrom(std::size_t element, const std::u32string& name, std::size_t position) const;

    std::vector<TElement> FElements;
};

// Masks made from a comma text list, each item lower-cased first.
std::vector<TMask> MakeMaskList(const std::string& commaText);

// True when one of the masks matches.
bool MatchesAny(const std::vector<TMask>& masks, std::string_view name);

}  // namespace findlark::indexer
