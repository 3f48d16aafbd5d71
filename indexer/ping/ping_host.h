#pragma once
// Whether a computer answers: ICMP echo, a NetBIOS node-status query, or an ARP
// request, by the configured method.

#include <cstdint>
#include <string>

namespace findlark::indexer {

enum TPingMethod : std::int32_t {
    pmAll = 0,      // ICMP, then NetBIOS, then ARP (also any unknown code)
    pmIcmp = 1,
    pmNetBios = 2,
    pmArp = 3,
};

// A computer name with or without the leading "\\": a dotted IPv4 address is tested
// as it is, any other name is resolved first and its addresses are tested in order.
// A name the system's resolver does not know that is a valid NetBIOS name (1 to 15
// characters, no dot) is then asked for by a NetBIOS broadcast name query, waiting
// up to the time-out (computers of a NetBIOS network answer for their own names).
// Every method makes at least one attempt.
bool PingHost(const std::string& name, std::int32_t retries, std::int32_t timeoutMs, std::int32_t method);

// One address (network byte order) by the method.
bool PingAddress(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs, std::int32_t method);

bool IcmpPing(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs);
bool NetBiosPing(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs);
bool ArpPing(std::uint32_t address, std::int32_t retries);

}  // namespace findlark::indexer
