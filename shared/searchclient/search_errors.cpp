/*
 * The message joins a fixed prefix with the failure text, which LastFailure() also returns alone.
 */
#include "shared/searchclient/search_errors.h"

namespace findlark {

ESearchConnectError::ESearchConnectError(const std::string& lastFailure)
    : Exception("Unable to connect to the database. " + lastFailure), FLastFailure(lastFailure) {}

}  // namespace findlark
