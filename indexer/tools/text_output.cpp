/*
 * Formats what the command-line tools print. Dates are decoded from TDateTime into calendar
 * fields, and then either written as ISO text or put into a std::tm for the platform's locale
 * formatter. TSV fields are escaped so they can be read back, and terminal text has its control
 * bytes masked. TTextTable makes each cell printable as it is added, then on Write measures column
 * widths in UTF-8 characters and pads each line.
 */
#include "indexer/tools/text_output.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/locale_format.h"

namespace findlark::tools {
namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t CharacterCount(std::string_view text) {
    // A byte counts unless it has the form 10xxxxxx (0x80 to 0xBF), so a two-byte character counts
    // once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

// Fills time from value, returning false when value decodes to no date.
bool TryBreakDown(TDateTime value, std::tm& time) {
    TDateTimeFields fields;
    if (!TryDecodeDateTime(value, fields)) return false;
    time = {};
    time.tm_year = fields.Year - 1900;
    time.tm_mon = fields.Month - 1;
    time.tm_mday = fields.Day;
    // The week day and year day of the calendar date, for formats that show them.
    std::tm copy = time;
    const std::time_t days = ::timegm(&copy);
    std::tm calendar{};
    ::gmtime_r(&days, &calendar);
    time.tm_wday = calendar.tm_wday;
    time.tm_yday = calendar.tm_yday;
    time.tm_hour = fields.Hour;
    time.tm_min = fields.Minute;
    time.tm_sec = fields.Second;
    // -1 marks daylight saving as unknown.
    time.tm_isdst = -1;
    return true;
}

}  // namespace

std::string LocaleDateTimeText(TDateTime value, std::string_view zeroText) {
    // 0 is checked before decoding, so it yields zeroText rather than "".
    if (value == 0) return std::string(zeroText);
    std::tm time{};
    if (!TryBreakDown(value, time)) return {};
    return FormatShortDateShortTime(time);
}

std::string IsoDateTimeText(TDateTime value) {
    TDateTimeFields fields;
    if (value == 0 || !TryDecodeDateTime(value, fields)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.Year, fields.Month, fields.Day,
                  fields.Hour, fields.Minute, fields.Second);
    return text;
}

std::string EscapeTsvField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            // The backslash is escaped too, so a literal backslash followed by "t" cannot be
            // mistaken for an escaped tab.
            case '\\': escaped += "\\\\"; break;
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string PrintableText(std::string_view text) {
    std::string printable(text);
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are left alone, so UTF-8 text survives. The unsigned cast matters
        // where char is signed.
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        else if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return printable;
}

void WriteTsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out << '\t';
        out << EscapeTsvField(fields[i]);
    }
    out << '\n';
}

void TTextTable::AddRow(const std::vector<std::string>& cells) {
    std::vector<std::string> row;
    row.reserve(FColumns.size());
    // Cells beyond the column count are dropped and missing ones become "". Making each cell
    // printable here means Write measures the text that is actually printed.
    for (std::size_t i = 0; i < FColumns.size(); ++i) row.push_back(i < cells.size() ? PrintableText(cells[i]) : "");
    FRows.push_back(std::move(row));
}

void TTextTable::Write(std::ostream& out, std::string_view indent) const {
    std::vector<std::size_t> widths;
    // Widths start at the header lengths, so an empty table still aligns its header line.
    for (const TColumn& column : FColumns) widths.push_back(CharacterCount(column.Header));
    for (const auto& row : FRows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], CharacterCount(row[i]));

    const auto writeLine = [&](const std::vector<std::string>& cells) {
        std::string line(indent);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Never negative, because widths[i] is the maximum over every cell of the column.
            const std::string padding(widths[i] - CharacterCount(cells[i]), ' ');
            const bool last = i + 1 == cells.size();
            if (i > 0) line += "  ";
            // A right-aligned cell is padded even in the last column; a left-aligned last cell is
            // not.
            if (FColumns[i].AlignRight) line += padding + cells[i];
            else line += last ? cells[i] : cells[i] + padding;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    std::vector<std::string> headers;
    for (const TColumn& column : FColumns) headers.push_back(column.Header);
    writeLine(headers);
    for (const auto& row : FRows) writeLine(row);
}

}  // namespace findlark::tools
