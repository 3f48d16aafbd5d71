#pragma once
// The Firebird client API only knows positional "?" parameters. Statements of the
// service name their parameters (":MASK"); this turns such a text into the positional
// form and remembers which positions each name fills.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace findlark::db {

struct TPositionalSql {
    std::string Text;                                             // with "?" in place of names
    std::vector<std::string> Names;                               // name of each position
    std::map<std::string, std::vector<std::size_t>> Positions;    // upper-cased name -> positions
};

// Replaces every ":NAME" outside string literals, quoted identifiers and comments.
// Names are letters, digits, "_" and "$", starting with a letter or "_", compared
// without regard to ASCII case.
TPositionalSql ToPositionalSql(std::string_view sql);

}  // namespace findlark::db
