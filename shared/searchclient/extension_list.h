#pragma once
// The extension filter of a search request, for both ends of the search pipe. Only
// three forms are accepted: empty (no filter), "*" (no filter), or extensions without
// dots, each in single quotes with inner single quotes doubled, separated by commas
// with optional blanks around them: 'PDF','DOC'. The server binds the extensions to
// its statement as parameters; they never become part of its text.

#include <string>
#include <string_view>
#include <vector>

namespace findlark {

// The quoted list of the extensions, in their order; no extensions give "".
std::string QuoteExtensionList(const std::vector<std::string>& extensions);

// A file category's value as the user keeps it: "" stays "", "*" stays "*", anything
// else is comma text whose items are quoted (zip rar gives 'zip','rar').
std::string BuildExtensionList(std::string_view commaText);

// The extensions of a list in their order ('PDF','IT''S' gives PDF and IT'S); empty
// and "*" give none. Raises EConvertError "Invalid extension list" for any other text.
std::vector<std::string> ParseExtensionList(std::string_view text);

// True for the three forms above.
bool IsValidExtensionList(std::string_view text);

}  // namespace findlark
