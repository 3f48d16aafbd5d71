/*
 * Compiles wildcard masks into elements: a star, a question mark, a bracket set of ranges, or a
 * literal character, with ASCII letters folded to lower case. It then matches names against them
 * code point by code point. MakeMaskList compiles one mask per comma-separated item, and
 * MatchesAny tries each in turn. A parse error raises EMaskError with a one-based position.
 */
#include "indexer/crawl/masks.h"

#include "platform/text_case.h"
#include "platform/utf.h"
#include "shared/common/comma_text.h"

namespace findlark::indexer {
namespace {

// Only A to Z are folded; every other character is compared exactly.
char32_t FoldAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

[[noreturn]] void Invalid(std::string_view mask, std::size_t position) {
    throw EMaskError("'" + std::string(mask) + "' is an invalid mask at (" + std::to_string(position + 1) + ")");
}

}  // namespace

TMask::TMask(std::string_view mask) {
    const std::u32string text = Utf8ToUtf32(mask);
    for (std::size_t i = 0; i < text.size(); ++i) {
        TElement element;
        switch (text[i]) {
            case U'*':
                element.Kind = TElement::ekRun;
                break;
            case U'?':
                element.Kind = TElement::ekAny;
                break;
            case U'[': {
                element.Kind = TElement::ekSet;
                const std::size_t start = i;
                ++i;
                // A '!' right after '[' negates the set.
                if (i < text.size() && text[i] == U'!') {
                    element.Negated = true;
                    ++i;
                }
                while (i < text.size() && text[i] != U']') {
                    const char32_t low = FoldAscii(text[i]);
                    // A range needs an end that is not ']'. "[a-]" fails at the dash, reported as
                    // "'[a-]' is an invalid mask at (3)".
                    if (i + 2 < text.size() && text[i + 1] == U'-' && text[i + 2] != U']') {
                        element.Ranges.emplace_back(low, FoldAscii(text[i + 2]));
                        i += 3;
                    } else if (i + 1 < text.size() && text[i + 1] == U'-') {
                        Invalid(mask, i + 1);  // a range without its end
                    } else {
                        element.Ranges.emplace_back(low, low);
                        ++i;
                    }
                }
                // An unclosed "[ab", an empty "[]" or "[!]" is rejected, with the position of its
                // '['.
                if (i >= text.size() || element.Ranges.empty()) Invalid(mask, start);
                break;
            }
            default:
                element.Char = FoldAscii(text[i]);
        }
        // A run of stars matches what one star matches.
        if (element.Kind == TElement::ekRun && !FElements.empty() && FElements.back().Kind == TElement::ekRun) continue;
        FElements.push_back(std::move(element));
    }
}

bool TMask::Matches(std::string_view name) const {
    std::u32string folded = Utf8ToUtf32(name);
    for (char32_t& c : folded) c = FoldAscii(c);
    return MatchFrom(0, folded, 0);
}

bool TMask::MatchFrom(std::size_t element, const std::u32string& name, std::size_t position) const {
    // Iterative matching with one backtrack point per star: linear in practice and
    // never exponential, whatever a setting contains.
    std::size_t starElement = std::u32string::npos;
    std::size_t starPosition = 0;
    // Runs while either the name or the mask has something left, so trailing stars still get
    // consumed against an ended name.
    while (position < name.size() || element < FElements.size()) {
        if (element < FElements.size()) {
            const TElement& e = FElements[element];
            if (e.Kind == TElement::ekRun) {
                // A star first matches nothing and records where to resume if a later element
                // fails.
                starElement = element++;
                starPosition = position;
                continue;
            }
            if (position < name.size()) {
                const char32_t c = name[position];
                bool match = false;
                switch (e.Kind) {
                    case TElement::ekAny:
                        match = true;
                        break;
                    case TElement::ekChar:
                        match = c == e.Char;
                        break;
                    case TElement::ekSet: {
                        bool inSet = false;
                        for (const auto& [low, high] : e.Ranges) inSet = inSet || (c >= low && c <= high);
                        match = inSet != e.Negated;
                        break;
                    }
                    case TElement::ekRun:
                        break;
                }
                if (match) {
                    ++element;
                    ++position;
                    continue;
                }
            }
        }
        // On a mismatch the last star swallows one more character and matching resumes after it.
        // Example: "*.txt" against "a.txt" fails '.' against 'a', the star takes 'a', and ".txt"
        // then matches.
        if (starElement == std::u32string::npos || starPosition >= name.size()) return false;
        element = starElement + 1;
        position = ++starPosition;
    }
    // Both mask and name are used up, so an empty mask matches only an empty name.
    return true;
}

std::vector<TMask> MakeMaskList(const std::string& commaText) {
    std::vector<TMask> masks;
    // Each item passes through LowerCase before it is compiled.
    for (const std::string& item : SplitCommaText(commaText)) masks.emplace_back(LowerCase(item));
    return masks;
}

bool MatchesAny(const std::vector<TMask>& masks, std::string_view name) {
    for (const TMask& mask : masks)
        if (mask.Matches(name)) return true;
    return false;
}

}  // namespace findlark::indexer
