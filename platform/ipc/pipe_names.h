#pragma once
// Where the two pipes of the service are: the local control socket, and the search
// socket, locally and over TCP.

#include <cstdint>
#include <string>

namespace findlark {

// /run/findlark/brindlewood_findlark (SOCK_SEQPACKET, mode 0660, group findlark).
std::string ControlSocketPath();
// /run/findlark/brindlewood_findlark_server (SOCK_STREAM, mode 0666).
std::string SearchSocketPath();
// 7412, or FINDLARK_SEARCH_PORT when that holds a port number (1 to 65535).
std::uint16_t SearchPort();

inline constexpr const char* kControlSocketGroup = "findlark";

}  // namespace findlark
