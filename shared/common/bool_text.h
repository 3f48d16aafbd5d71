#pragma once
// Boolean text of the XML documents.

#include <string>
#include <string_view>

namespace findlark {

// "true" or "false".
std::string BoolToStr(bool value);

// "true" or "false" in any letter case, or a decimal number (0 is false, any other
// number true). Anything else, the empty text included, raises EConvertError
// "'<text>' is not a valid boolean value".
bool StrToBool(std::string_view text);

}  // namespace findlark
