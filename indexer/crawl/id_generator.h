#pragma once
// New identifiers from a database generator, taken in the caller's transaction with
// a statement prepared once.

#include <cstdint>
#include <string>

#include "indexer/database/query.h"

namespace findlark::indexer {

inline constexpr const char* kHostsGenerator = "GEN_HOSTS_ID";
inline constexpr const char* kFoldersGenerator = "GEN_FOLDERS_ID";

class TIdGenerator {
public:
    TIdGenerator(db::TTransaction& transaction, const std::string& generator);
    // "SELECT GEN_ID(<generator>, 1) FROM RDB$DATABASE": the new identifier.
    std::int32_t Next();

private:
    db::TQuery FQuery;
};

}  // namespace findlark::indexer
