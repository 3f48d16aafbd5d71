#pragma once
// One computer waiting in the host queue, or the end marker of a crawl.

#include <string>
#include <string_view>
#include <type_traits>

#include "shared/common/settings.h"

namespace findlark::indexer {

// Ends a crawl's batch in the host queue; its mode is the mode of that crawl.
inline constexpr const char* kEndMarker = "#SHUTDOWN#";

// A fixed zero-terminated name of at most 31 UTF-16 code units.
using THostName = char16_t[32];

struct THostItem {
    THostName FHostName{};
    TCrawlingMode FCrawlingMode = TCrawlingMode::cmComplete;

    // The name up to its first zero.
    std::string HostName() const;
};
static_assert(std::is_trivially_copyable_v<THostItem>);

// A record filled with zeros holding at most 31 code units of the name, and the mode.
THostItem MakeHostItem(std::string_view name, TCrawlingMode mode);

}  // namespace findlark::indexer
