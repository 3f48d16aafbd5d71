#pragma once
// Comma text: a list of items in one string, the form of every list setting.
//
// Reading: items are separated by commas; outside double quotes a blank or control
// character (code 0 to 32) also ends an item, and runs of them between items are
// skipped. An item that starts with a double quote runs to the next lone double
// quote, a doubled one standing for one quote character; an unterminated quoted item
// runs to the end of the text. Whatever follows a closing quote before the next
// separator is a new item ("ab"cd gives ab and cd). A comma that is the very last
// character adds one empty item; two commas in a row give an empty item between them.
//
// Writing: items joined by commas; an item holding a blank, a control character, a
// comma or a double quote is written in double quotes with its quotes doubled; a list
// of exactly one empty item is written as two double quotes.

#include <string>
#include <string_view>
#include <vector>

namespace findlark {

std::vector<std::string> SplitCommaText(std::string_view text);
std::string JoinCommaText(const std::vector<std::string>& items);

}  // namespace findlark
