/*
 * A thread that runs PingHost once with the settings fixed at construction and exposes the outcome
 * as its return value, 1 or 0.
 */
#include "indexer/ping/pinger.h"

#include <utility>

#include "indexer/ping/ping_host.h"

namespace findlark::indexer {

TPinger::TPinger(std::string hostName, std::int32_t pingTimeOut, std::int32_t pingMethod, std::int32_t pingRetries)
    : FHostName(std::move(hostName)), FPingTimeOut(pingTimeOut), FPingMethod(pingMethod), FPingRetries(pingRetries) {}

void TPinger::DoExecute() {
    SetReturnValue(PingHost(FHostName, FPingRetries, FPingTimeOut, FPingMethod) ? 1 : 0);
}

}  // namespace findlark::indexer
