/*
 * SplitCommaText walks the text once, reading each item either through ReadQuoted or as a bare run
 * ending at a separator or comma, and then consumes at most one comma. JoinCommaText writes items
 * back, quoting any item that NeedsQuotes flags so its blanks, commas and quotes stay inside it.
 */
#include "shared/common/comma_text.h"

namespace findlark {
namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';

// Blanks and control characters; bytes of multi-byte UTF-8 characters are not.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void SkipSeparators(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
}

// Reads the quoted item starting at the quote at pos; leaves pos after its closing
// quote (or at the end of an unterminated item).
std::string ReadQuoted(std::string_view text, std::size_t& pos) {
    std::string item;
    // Steps over the opening quote. From here a quote followed by a second quote adds one quote
    // character and reading goes on; any other quote ends the item.
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c != kQuote) {
            item += c;
        } else if (pos < text.size() && text[pos] == kQuote) {
            item += kQuote;
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

bool NeedsQuotes(std::string_view item) {
    for (const char c : item)
        if (IsSeparator(c) || c == kQuote || c == kDelimiter) return true;
    return false;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    SkipSeparators(text, pos);
    while (pos < text.size()) {
        if (text[pos] == kQuote) {
            items.push_back(ReadQuoted(text, pos));
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && !IsSeparator(text[pos]) && text[pos] != kDelimiter) ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        SkipSeparators(text, pos);
        // Only one comma is consumed per item. A second comma right after it is met next time
        // round as a zero-length bare item, which gives the empty item between two commas.
        if (pos < text.size() && text[pos] == kDelimiter) {
            // The loop ends once pos reaches the end, so a final comma would otherwise add
            // nothing; "a," gives a and an empty item.
            if (pos + 1 == text.size()) items.emplace_back();
            ++pos;
            SkipSeparators(text, pos);
        }
    }
    return items;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    // Without this a single empty item would join to the empty text, which splits to no items at
    // all.
    if (items.size() == 1 && items.front().empty()) return {kQuote, kQuote};
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += kDelimiter;
        const std::string& item = items[i];
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += kQuote;
        for (const char c : item) {
            if (c == kQuote) text += kQuote;
            text += c;
        }
        text += kQuote;
    }
    return text;
}

}  // namespace findlark
