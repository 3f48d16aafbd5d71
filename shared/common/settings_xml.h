#pragma once
// The XML form in which the settings and the runtime information travel over the
// control pipe: the children of a `settings` and a `runtimeinfo` element. The writers
// append the children under an element the caller created; the readers take that
// element itself. Every attribute is written, also when it holds 0 or empty text.
//
// Reading empties the record's string fields first; a field whose element is absent
// keeps its value; a missing attribute or a text that is not a decimal 32-bit integer
// gives the field's default; a date that does not read gives 0. A Boolean text that is
// not "true", "false" or a number raises EConvertError and stops the read, the fields
// read up to then keeping their new values.

#include <pugixml.hpp>

#include "shared/common/settings.h"

namespace findlark {

void SettingsToXml(const TSettings& settings, pugi::xml_node parent);
void XmlToSettings(const pugi::xml_node& element, TSettings& settings);

void RuntimeInfoToXml(const TRuntimeInfo& info, pugi::xml_node parent);
void XmlToRuntimeInfo(const pugi::xml_node& element, TRuntimeInfo& info);

}  // namespace findlark
