#pragma once
// Reading and writing single values of the settings documents: attributes and the
// character content of elements, with the defaults the readers fall back to.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/common/datetime.h"

namespace findlark::xml_fields {

// The element's own character content (its text and CDATA children, joined), as
// valid UTF-8 (broken sequences become U+FFFD).
std::string Text(const pugi::xml_node& element);

// The attribute's value as valid UTF-8; empty when it is missing.
std::string Attr(const pugi::xml_node& element, const char* name);

// The attribute or the text as a decimal 32-bit integer; the fallback when missing
// or not such a number.
std::int32_t IntAttr(const pugi::xml_node& element, const char* name, std::int32_t fallback);
std::int32_t IntText(const pugi::xml_node& element, std::int32_t fallback);

// The attribute as a date text; 0 when missing or not a date.
TDateTime DateAttr(const pugi::xml_node& element, const char* name);

// The text as a Boolean; raises EConvertError for anything but a Boolean text.
bool BoolText(const pugi::xml_node& element);

void SetAttr(pugi::xml_node element, const char* name, std::string_view value);
void SetIntAttr(pugi::xml_node element, const char* name, std::int32_t value);
void SetDateAttr(pugi::xml_node element, const char* name, TDateTime value);
void SetText(pugi::xml_node element, std::string_view text);

}  // namespace findlark::xml_fields
