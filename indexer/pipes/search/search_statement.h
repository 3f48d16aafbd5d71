#pragma once
// A search request turned into its statement: the parameters of the request, the SQL
// lines for the mode and sort with the size, date and extension lines, and the values
// of the statement's parameters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/common/datetime.h"

namespace pugi {
class xml_node;
}

namespace findlark::indexer {

struct TSearchRequest {
    std::int32_t Limit = 25;
    std::int32_t Skip = 0;
    std::int32_t Mode = 0;  // 0 files, 1 folders, 2 both
    std::int32_t Sort = 0;
    std::int32_t Active = 0;
    std::int64_t SizeFrom = 0;
    std::int64_t SizeTo = 0;
    TDateTime MDateFrom = 0;
    TDateTime MDateTo = 0;
    std::string Query;       // upper-cased
    std::string Extensions;  // upper-cased
};

// Reads the attributes (a missing one, or one that is not a number or date, takes its
// default) and the query and extensions children of params. Raises "No <query> node"
// and "No <extensions> node".
TSearchRequest ReadSearchParams(const pugi::xml_node& params);

struct TSearchStatement {
    std::vector<std::string> Lines;
    // Named parameters and their text values.
    std::vector<std::pair<std::string, std::string>> Params;
};

// Raises "Invalid mode range" and "Invalid extension list".
TSearchStatement BuildSearchStatement(const TSearchRequest& params);

// The name pattern: "*" and "?" become "%" and "_"; a pattern without them is looked
// for anywhere in the name.
std::string NameMask(const std::string& query);

}  // namespace findlark::indexer
