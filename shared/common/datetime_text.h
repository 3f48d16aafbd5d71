#pragma once
// The text forms of TDateTime that travel in XML attributes and SQL statements.

#include <string>
#include <string_view>

#include "shared/common/datetime.h"

namespace findlark {

// "yyyy-mm-ddThh:nn:ssZ" from the local fields as they stand: the Z is appended but
// no conversion to universal time takes place; fractions of a second are dropped.
// 0 gives "1899-12-30T00:00:00Z"; so does a value that is no date at all (NaN, or
// outside years 1..9999), which has nothing better to say.
std::string DateTimeToXmlText(TDateTime value);

// Reads a date text by fixed character positions: year from characters 1-4, month
// 6-7, day 9-10; only when the text is longer than 16 characters also hour 12-13,
// minute 15-16, second 18-19 and millisecond 21-23, the last two being 0 when they
// are not a number. The separators between the fields are not checked and anything
// after the fields (the Z, an offset) is ignored. False when the text gives no valid
// date and time.
bool TryXmlTextToDateTime(std::string_view text, TDateTime& value);

// As TryXmlTextToDateTime; a text that gives no date and time reads as 0.
TDateTime XmlTextToDateTime(std::string_view text);

// "yyyy-mm-dd hh:nn:ss" (24-hour clock, fractions dropped), the literal form of the
// database's timestamps. Raises EConvertError for a value that is no date.
std::string DateTimeToSqlText(TDateTime value);

}  // namespace findlark
