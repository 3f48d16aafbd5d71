/*
 * Reads typed attribute values from a request node. Each helper returns the fallback unless the
 * attribute exists and its text converts.
 */
#include "indexer/pipes/search/request_attributes.h"

#include <pugixml.hpp>

#include "shared/common/datetime_text.h"
#include "shared/common/int_text.h"

namespace findlark::indexer {

std::int32_t IntAttribute(const pugi::xml_node& node, const char* name, std::int32_t fallback) {
    std::int32_t value = fallback;
    const pugi::xml_attribute attribute = node.attribute(name);
    // On a failed conversion the fallback is returned explicitly, whatever the conversion may have
    // left in value.
    return attribute && TryStrToInt32(attribute.value(), value) ? value : fallback;
}

std::int64_t Int64Attribute(const pugi::xml_node& node, const char* name, std::int64_t fallback) {
    std::int64_t value = fallback;
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute && TryStrToInt64(attribute.value(), value) ? value : fallback;
}

TDateTime DateAttribute(const pugi::xml_node& node, const char* name, TDateTime fallback) {
    TDateTime value = fallback;
    const pugi::xml_attribute attribute = node.attribute(name);
    // A missing date gives the fallback; the search code passes 0, whose day part DaySet treats as
    // no bound.
    return attribute && TryXmlTextToDateTime(attribute.value(), value) ? value : fallback;
}

}  // namespace findlark::indexer
