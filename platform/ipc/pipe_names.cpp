/*
 * Builds the service's socket paths below RunFolderPath and picks the TCP search port, which
 * FINDLARK_SEARCH_PORT can override.
 */
#include "platform/ipc/pipe_names.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace findlark {

std::string ControlSocketPath() { return RunFolderPath() + "/brindlewood_findlark"; }

std::string SearchSocketPath() { return RunFolderPath() + "/brindlewood_findlark_server"; }

std::uint16_t SearchPort() {
    constexpr std::uint16_t kDefault = 7412;
    const char* text = std::getenv("FINDLARK_SEARCH_PORT");
    if (text == nullptr) return kDefault;
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // The whole text must be a number: "80x", "", "0" or "70000" each fall back to the default
    // instead of raising.
    if (error != std::errc() || stop != end || value < 1 || value > 65535) return kDefault;
    return static_cast<std::uint16_t>(value);
}

}  // namespace findlark
