#pragma once
// Server names of the search client: "." is the service on this computer (its local
// socket); any other name is a TCP host, "NAME", "NAME:PORT", "[IPv6]:PORT" or a bare
// IPv6 address, on the search port unless a port is given. A leading "\\" (the UNC
// form that settings may hold) is dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace findlark {

struct TServerAddress {
    bool Local = false;  // the local socket; Host and Port are unused
    std::string Host;
    std::uint16_t Port = 0;

    // "local socket <path>" or "host:port" ("[v6]:port"), for messages.
    std::string Describe() const;
};

// Raises EConvertError for an empty name, an empty host or a port that is not a
// number from 1 to 65535.
TServerAddress ParseServerName(std::string_view name);

// A setting that holds several names: split at commas, each trimmed of blanks, empty
// ones dropped.
std::vector<std::string> SplitServerList(std::string_view setting);

}  // namespace findlark
