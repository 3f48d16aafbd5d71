#include "shared/common/datetime_text.h"

#include <cstdio>

#include "platform/utf.h"

namespace findlark {
namespace {

// The code units [first, first + count) of the text (1-based, clipped to its end) as
// a number of plain decimal digits; false when that part is empty or not all digits.
bool FieldAt(std::u16string_view text, std::size_t first, std::size_t count, int& value) {
    if (first > text.size()) return false;
    const std::u16string_view part = text.substr(first - 1, count);
    if (part.empty()) return false;
    value = 0;
    for (const char16_t c : part) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

std::string FormatFields(const TDateTimeFields& f, char separator, const char* suffix) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d%s", f.Year, f.Month, f.Day,
                  separator, f.Hour, f.Minute, f.Second, suffix);
    return text;
}

}  // namespace

std::string DateTimeToXmlText(TDateTime value) {
    TDateTimeFields fields;
    if (!TryDecodeDateTime(value, fields)) TryDecodeDateTime(0, fields);
    return FormatFields(fields, 'T', "Z");
}

bool TryXmlTextToDateTime(std::string_view text, TDateTime& value) {
    // Positions count characters as the wire's UTF-16 does, not UTF-8 bytes.
    const std::u16string wide = Utf8ToUtf16(text);
    TDateTimeFields fields;
    if (!FieldAt(wide, 1, 4, fields.Year) || !FieldAt(wide, 6, 2, fields.Month) ||
        !FieldAt(wide, 9, 2, fields.Day))
        return false;
    if (wide.size() > 16) {
        if (!FieldAt(wide, 12, 2, fields.Hour) || !FieldAt(wide, 15, 2, fields.Minute))
            return false;
        if (!FieldAt(wide, 18, 2, fields.Second)) fields.Second = 0;
        if (!FieldAt(wide, 21, 3, fields.Millisecond)) fields.Millisecond = 0;
    }
    return TryEncodeDateTime(fields, value);
}

TDateTime XmlTextToDateTime(std::string_view text) {
    TDateTime value = 0;
    return TryXmlTextToDateTime(text, value) ? value : 0;
}

std::string DateTimeToSqlText(TDateTime value) {
    return FormatFields(DecodeDateTime(value), ' ', "");
}

}  // namespace findlark
