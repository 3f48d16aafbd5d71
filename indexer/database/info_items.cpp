/*
 * Walks an info reply item by item, reading each length and value little-endian. A value longer
 * than eight bytes, an item running past the buffer, or a missing end tag raises EDatabaseError.
 */
#include "indexer/database/info_items.h"

#include <ibase.h>

#include "indexer/database/client_library.h"

namespace findlark::db {

std::vector<TInfoItem> ParseInfoItems(const unsigned char* buffer, std::size_t size) {
    std::vector<TInfoItem> items;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t tag = buffer[pos++];
        if (tag == isc_info_end) return items;
        if (tag == isc_info_truncated) throw EDatabaseError("Database information reply truncated");
        if (pos + 2 > size) break;
        // Example: the bytes tag, 4, 0, 0, 16, 0, 0 give length 4 and value 4096.
        const std::size_t length = buffer[pos] | (static_cast<std::size_t>(buffer[pos + 1]) << 8);
        pos += 2;
        if (pos + length > size || length > 8) break;
        TInfoItem item;
        item.Tag = tag;
        for (std::size_t i = 0; i < length; ++i) item.Value |= static_cast<std::uint64_t>(buffer[pos + i]) << (8 * i);
        items.push_back(item);
        pos += length;
    }
    throw EDatabaseError("Malformed database information reply");
}

}  // namespace findlark::db
