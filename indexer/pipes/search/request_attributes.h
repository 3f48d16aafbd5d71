#pragma once
// Numbers and dates in the attributes of a search-pipe request: a missing attribute,
// or one whose text is not a number or date, counts as missing and gives the default.

#include <cstdint>

#include "shared/common/datetime.h"

namespace pugi {
class xml_node;
}

namespace findlark::indexer {

std::int32_t IntAttribute(const pugi::xml_node& node, const char* name, std::int32_t fallback);
std::int64_t Int64Attribute(const pugi::xml_node& node, const char* name, std::int64_t fallback);
// Read by fixed character positions ("yyyy-mm-ddThh:nn:ssZ", the time only when the
// text is longer than 16 characters).
TDateTime DateAttribute(const pugi::xml_node& node, const char* name, TDateTime fallback);

}  // namespace findlark::indexer
