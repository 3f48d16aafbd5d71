#pragma once
// A growable byte buffer: file contents, registry data, request and reply bodies.

#include <cstdint>
#include <vector>

namespace findlark {

using TBytes = std::vector<std::uint8_t>;

}  // namespace findlark
