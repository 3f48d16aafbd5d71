/*
 * Implements TArgumentScanner, which walks the argument list once, splits '--name=value' and stops
 * recognising options after '--'. Also holds the bounded decimal parsers, which report any bad
 * number as EUsageError naming the option.
 */
#include "indexer/tools/command_line.h"

#include <charconv>
#include <utility>

namespace findlark::tools {
namespace {

// from_chars reads plain decimal, so empty text, a leading '+' or space, trailing text ('5x' stops
// at 'x'), overflow, or a value outside [low, high] all raise. For example, '0' with low 1 fails.
template <class T>
T ParseNumber(std::string_view option, std::string_view text, T low, T high) {
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw EUsageError(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

}  // namespace

// A lone '-' has length one and so counts as a positional argument.
bool TArgumentScanner::AtOption() const {
    if (Done() || FOptionsEnded) return false;
    const std::string& argument = FArguments[FPos];
    return argument.size() > 1 && argument[0] == '-';
}

std::string TArgumentScanner::TakeOption() {
    std::string argument = FArguments[FPos++];
    FInlineValue.reset();
    if (argument == "--") {
        FOptionsEnded = true;
        return argument;
    }
    // Only long options split at '='; '-t=5' stays one name.
    if (argument.starts_with("--")) {
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            FInlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
    }
    return argument;
}

std::string TArgumentScanner::TakeValue(std::string_view option) {
    // An inline value is handed out once. Otherwise the next argument is taken whatever it looks
    // like, so '--skip -1' reads '-1'.
    if (FInlineValue) return *std::exchange(FInlineValue, std::nullopt);
    if (Done()) throw EUsageError(std::string(option) + " needs a value");
    return FArguments[FPos++];
}

void TArgumentScanner::ExpectNoValue(std::string_view option) const {
    if (FInlineValue) throw EUsageError(std::string(option) + " takes no value");
}

std::string TArgumentScanner::TakePositional() { return FArguments[FPos++]; }

std::int32_t ParseInt32Option(std::string_view option, std::string_view text, std::int32_t low, std::int32_t high) {
    return ParseNumber(option, text, low, high);
}

std::int64_t ParseInt64Option(std::string_view option, std::string_view text, std::int64_t low, std::int64_t high) {
    return ParseNumber(option, text, low, high);
}

}  // namespace findlark::tools
