/*
 * Turns the configured connection values into the access layer's parameters. It also points the
 * engine's lock files at a private folder through FIREBIRD_LOCK.
 */
#include "indexer/storage/connection.h"

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/paths.h"

namespace findlark::indexer {

db::TConnectionParams ConnectionParams(const TDBConnection& connection) {
    return {connection.ClientLib, connection.PrimaryDatabase, connection.UserName, connection.Password, {}};
}

void UsePrivateEngineLockFolder(const std::string& dataFolder) {
    const std::string folder = dataFolder + "/firebird-lock";
    ForceDirectories(folder, 0700);
    // The overwrite flag of 1 replaces any inherited FIREBIRD_LOCK value.
    if (::setenv("FIREBIRD_LOCK", folder.c_str(), 1) != 0) RaiseOSError(errno);
}

}  // namespace findlark::indexer
