/*
 * Reads and writes single values of settings elements through pugixml. Every text read passes a
 * UTF-8 check, so the records only ever hold valid UTF-8.
 */
#include "shared/common/xml_fields.h"

#include "platform/utf.h"
#include "shared/common/bool_text.h"
#include "shared/common/datetime_text.h"
#include "shared/common/int_text.h"

namespace findlark::xml_fields {
namespace {

// The parser takes bytes as they come; the records hold valid UTF-8 only.
std::string ValidUtf8(std::string_view text) {
    // Invalid input goes to UTF-16 and back, which replaces the broken sequences; valid input is
    // copied unchanged.
    return IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
}

}  // namespace

std::string Text(const pugi::xml_node& element) {
    std::string text;
    // Only direct text and CDATA children count; text inside child elements is ignored.
    for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    }
    return ValidUtf8(text);
}

std::string Attr(const pugi::xml_node& element, const char* name) {
    return ValidUtf8(element.attribute(name).value());
}

std::int32_t IntAttr(const pugi::xml_node& element, const char* name, std::int32_t fallback) {
    const pugi::xml_attribute attribute = element.attribute(name);
    // A missing attribute gives the fallback without parsing; a present one that is not a number
    // gives it through StrToInt32Def.
    return attribute ? StrToInt32Def(attribute.value(), fallback) : fallback;
}

std::int32_t IntText(const pugi::xml_node& element, std::int32_t fallback) {
    return StrToInt32Def(Text(element), fallback);
}

TDateTime DateAttr(const pugi::xml_node& element, const char* name) {
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? XmlTextToDateTime(Attr(element, name)) : 0;
}

bool BoolText(const pugi::xml_node& element) { return StrToBool(Text(element)); }

void SetAttr(pugi::xml_node element, const char* name, std::string_view value) {
    // The copy gives pugixml the null-terminated text it needs. Each call appends a new attribute
    // and does not replace an existing one of the same name.
    element.append_attribute(name).set_value(std::string(value).c_str());
}

void SetIntAttr(pugi::xml_node element, const char* name, std::int32_t value) {
    SetAttr(element, name, std::to_string(value));
}

void SetDateAttr(pugi::xml_node element, const char* name, TDateTime value) {
    SetAttr(element, name, DateTimeToXmlText(value));
}

void SetText(pugi::xml_node element, std::string_view text) {
    // Empty text adds no child, so the element stays empty.
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

}  // namespace findlark::xml_fields
