#pragma once
// What the service-control layer knows about a service: its registration (the unit
// file and whether it is enabled) and its current state.

#include <string>
#include <vector>

namespace findlark {

// The states a service passes through; the numbers are those the console shows.
enum class TServiceState {
    svStopped = 1,
    svStartPending = 2,
    svStopPending = 3,
    svRunning = 4,
};

// Automatic start is an enabled unit (started at boot); on demand is a disabled one.
enum class TServiceStartType {
    stAutomatic = 2,
    stOnDemand = 3,
};

struct TServiceConfig {
    std::string DisplayName;
    std::string Description;
    // The program's full path, then its arguments.
    std::vector<std::string> Command;
    TServiceStartType StartType = TServiceStartType::stOnDemand;
    // The program tells when it is ready ("READY=1" to $NOTIFY_SOCKET); it counts
    // as running only from then on.
    bool NotifiesReady = false;

    bool operator==(const TServiceConfig&) const = default;
};

}  // namespace findlark
