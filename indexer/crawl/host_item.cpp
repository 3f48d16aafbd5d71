/*
 * Converts a queue record's fixed zero-terminated UTF-16 name to and from UTF-8 text, so records
 * stay trivially copyable.
 */
#include "indexer/crawl/host_item.h"

#include "platform/utf.h"

namespace findlark::indexer {

std::string THostItem::HostName() const { return FixedToUtf8(FHostName); }

THostItem MakeHostItem(std::string_view name, TCrawlingMode mode) {
    THostItem item;
    CopyToFixed(name, item.FHostName);
    item.FCrawlingMode = mode;
    return item;
}

}  // namespace findlark::indexer
