#pragma once
// Information replies of the database engine: a sequence of items, each a tag byte,
// a two-byte little-endian length and a little-endian integer, ended by an end tag.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace findlark::db {

struct TInfoItem {
    std::uint8_t Tag = 0;
    std::uint64_t Value = 0;
};

// Raises EDatabaseError for a truncated reply or one without its end tag.
std::vector<TInfoItem> ParseInfoItems(const unsigned char* buffer, std::size_t size);

}  // namespace findlark::db
