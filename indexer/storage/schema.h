#pragma once
// The index database's schema, created with the database when the file is missing.

#include "shared/common/settings.h"

namespace findlark::indexer {

// Creates the database with its full schema unless a file exists at its path (an
// existing file is taken to hold the schema). A failing statement rolls back and
// raises.
void CreateDatabaseIfMissing(const TDBConnection& connection);

}  // namespace findlark::indexer
