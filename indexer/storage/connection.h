#pragma once
// Connections of the service's threads to the index database, made from the
// configured connection values.

#include <string>

#include "indexer/database/database.h"
#include "shared/common/settings.h"

namespace findlark::indexer {

// The access layer's parameters for a configured connection.
db::TConnectionParams ConnectionParams(const TDBConnection& connection);

// Keeps the engine's lock files in a folder of the service's own below the data
// folder instead of the machine-wide /tmp/firebird. Call before the first connection
// of the process, while no other thread runs.
void UsePrivateEngineLockFolder(const std::string& dataFolder);

}  // namespace findlark::indexer
