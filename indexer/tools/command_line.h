#pragma once
// Argument scanning shared by the command-line tools: options as "--name value" or
// "--name=value", "--" ending the options, and checked numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace findlark::tools {

// A command line the tool cannot follow; the message says why. Exit status 2.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class TArgumentScanner {
public:
    explicit TArgumentScanner(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {}

    bool Done() const { return FPos >= FArguments.size(); }
    // The next argument is an option ("-x", "--name"), and "--" has not been seen.
    bool AtOption() const;
    // Takes the next option's name ("--limit" from "--limit=5" as well); a lone "--"
    // is consumed and ends the options, and then nothing is an option any more.
    std::string TakeOption();
    // The value of the option just taken: the text after "=", or the next argument.
    std::string TakeValue(std::string_view option);
    // The option just taken came with "=value" although it takes none.
    void ExpectNoValue(std::string_view option) const;
    std::string TakePositional();
    // True after "--".
    bool OptionsEnded() const { return FOptionsEnded; }

private:
    std::vector<std::string> FArguments;
    std::size_t FPos = 0;
    std::optional<std::string> FInlineValue;
    bool FOptionsEnded = false;
};

// Decimal numbers within bounds; anything else raises EUsageError naming the option.
std::int32_t ParseInt32Option(std::string_view option, std::string_view text, std::int32_t low, std::int32_t high);
std::int64_t ParseInt64Option(std::string_view option, std::string_view text, std::int64_t low, std::int64_t high);

}  // namespace findlark::tools
