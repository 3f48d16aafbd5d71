#pragma once
// Running as the service in the foreground: start, report readiness to the service
// manager, run until SIGTERM or SIGINT (the stop control), stop.

#include "indexer/service/service_module.h"

namespace findlark::indexer {

// Blocks the stop signals in the calling thread; call first thing in main, before
// any thread exists, so every thread inherits the mask and only the waiting main
// thread receives them.
void BlockStopSignals();

// Exit status: 0 after a clean stop (whether or not stopping raised), 1 after a
// failed start.
int RunService(TFindlark& module);

}  // namespace findlark::indexer
