#include "shared/common/bool_text.h"

#include <cctype>

#include "platform/errors.h"

namespace findlark {
namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional fraction (at least one
// digit in all), optional exponent. On success zero tells whether its value is 0;
// the digits are looked at, never converted, so no length overflows.
bool ParseNumber(std::string_view text, bool& zero) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    bool anyDigit = false;
    zero = true;
    while (pos < text.size() && IsDigit(text[pos])) {
        anyDigit = true;
        zero = zero && text[pos] == '0';
        ++pos;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            anyDigit = true;
            zero = zero && text[pos] == '0';
            ++pos;
        }
    }
    if (!anyDigit) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
        if (pos == text.size() || !IsDigit(text[pos])) return false;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
    }
    return pos == text.size();
}

}  // namespace

std::string BoolToStr(bool value) { return value ? "true" : "false"; }

bool StrToBool(std::string_view text) {
    if (EqualsIgnoringCase(text, "true")) return true;
    if (EqualsIgnoringCase(text, "false")) return false;
    bool zero = false;
    if (ParseNumber(text, zero)) return !zero;
    throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

}  // namespace findlark
