#pragma once
// What the command-line tools print: dates in the locale's form or in ISO form,
// values made safe for a terminal or for tab-separated lines, and aligned columns.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/common/datetime.h"

namespace findlark::tools {

// The locale's short date and short time ("05/06/24 14:03" in en_US); zeroText for
// 0 (never, or not set); "" for a value that is no date.
std::string LocaleDateTimeText(TDateTime value, std::string_view zeroText = "");

// "2024-05-06T14:03:00" (local time, no zone); "" for 0 and for a value that is no date.
std::string IsoDateTimeText(TDateTime value);

// Backslash, tab, line feed and carriage return as \\, \t, \n and \r, so that one
// value stays one field of one line.
std::string EscapeTsvField(std::string_view text);

// Tabs and line breaks become blanks and other control characters "?", so that names
// from the network cannot steer the terminal.
std::string PrintableText(std::string_view text);

// One line of escaped fields separated by tabs.
void WriteTsvLine(std::ostream& out, const std::vector<std::string>& fields);

// Columns padded to their widest cell (counted in characters), two blanks apart;
// numeric columns are aligned right, and the last column is not padded.
class TTextTable {
public:
    struct TColumn {
        std::string Header;
        bool AlignRight = false;
    };

    explicit TTextTable(std::vector<TColumn> columns) : FColumns(std::move(columns)) {}
    // The cells, made printable.
    void AddRow(const std::vector<std::string>& cells);
    bool Empty() const { return FRows.empty(); }
    void Write(std::ostream& out, std::string_view indent = "") const;

private:
    std::vector<TColumn> FColumns;
    std::vector<std::vector<std::string>> FRows;
};

}  // namespace findlark::tools
