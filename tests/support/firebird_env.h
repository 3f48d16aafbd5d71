#pragma once
// Points the embedded database engine of this test process at a private root and lock
// folder, so tests never share /tmp/firebird or the machine's engine configuration.
// Call before the first connection; later calls do nothing.

#include <string>

namespace findlark::testsupport {

// Returns the private root folder.
const std::string& UsePrivateFirebird();

// The engine's client library, as the settings name it by default.
inline const char* const kClientLib = "libfbclient.so.2";

}  // namespace findlark::testsupport
