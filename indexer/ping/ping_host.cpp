/*
 * Tests whether a computer answers, working from its name down to its IPv4 addresses. PingHost
 * resolves the name and PingAddress picks the method for each address. Each per-method function
 * repeats its probe up to the attempt count and returns at the first success.
 */
#include "indexer/ping/ping_host.h"

#include <string_view>

#include "platform/net/netbios_name.h"
#include "platform/net/netbios_name_query.h"
#include "platform/net/send_arp.h"
#include "shared/ipaddr/ipaddr.h"

namespace findlark::indexer {
namespace {

// Every method makes at least one attempt, whatever the setting says.
std::int32_t Attempts(std::int32_t retries) { return retries < 1 ? 1 : retries; }

}  // namespace

bool PingHost(const std::string& name, std::int32_t retries, std::int32_t timeoutMs, std::int32_t method) {
    std::string_view host = name;
    // Only one leading pair of backslashes is stripped; "\\\\server" becomes "server".
    if (host.starts_with("\\\\")) host.remove_prefix(2);

    std::uint32_t address = 0;
    // A dotted address skips every kind of name resolution.
    if (TryStrToIPv4(host, address)) return PingAddress(address, retries, timeoutMs, method);

    TIPAddrList addresses;
    if (ResolveHost(host, TAddrType::atIPv4, addresses)) {
        // Entries that are not IPv4 are skipped, and the first address that answers ends the
        // search. For example, with addresses A and B where only B answers, A is first tried with
        // all attempts of its method, then B returns true.
        for (const TIPAddr& item : addresses) {
            if (item.Ver == TAddrType::atIPv4 && PingAddress(item.V4Addr, retries, timeoutMs, method)) return true;
        }
        // A name the resolver knows, none of whose addresses answer, gives false without trying a
        // NetBIOS query.
        return false;
    }
    // The system's resolver knows the names of its hosts file and name servers only;
    // computers of the local network that nobody registered answer for their own
    // names to a NetBIOS broadcast query.
    if (IsValidNetBiosName(host) && ResolveNetBiosName(host, timeoutMs, address))
        return PingAddress(address, retries, timeoutMs, method);
    return false;
}

bool PingAddress(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs, std::int32_t method) {
    switch (method) {
        case pmIcmp:
            return IcmpPing(address, retries, timeoutMs);
        case pmNetBios:
            return NetBiosPing(address, retries, timeoutMs);
        case pmArp:
            return ArpPing(address, retries);
        // Any code other than 1 to 3, pmAll included, tries ICMP, then NetBIOS, then ARP. The ||
        // stops at the first that answers, so a silent computer costs the full attempts of all
        // three.
        default:
            return IcmpPing(address, retries, timeoutMs) || NetBiosPing(address, retries, timeoutMs) ||
                   ArpPing(address, retries);
    }
}

bool IcmpPing(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs) {
    // A negative time-out becomes 0 rather than wrapping to a huge unsigned value.
    const std::uint32_t timeout = timeoutMs < 0 ? 0u : static_cast<std::uint32_t>(timeoutMs);
    for (std::int32_t attempt = 0; attempt < Attempts(retries); ++attempt) {
        std::uint32_t roundTripMs = 0;
        if (IcmpEcho(address, timeout, roundTripMs)) return true;
    }
    return false;
}

bool ArpPing(std::uint32_t address, std::int32_t retries) {
    for (std::int32_t attempt = 0; attempt < Attempts(retries); ++attempt) {
        THardwareAddress hardwareAddress{};
        if (SendArp(address, hardwareAddress)) return true;
    }
    return false;
}

}  // namespace findlark::indexer
