#pragma once
// What a test chooses about one SMB server of the lab and its shares.

#include <string>

namespace findlark::lab {

struct TSmbServerOptions {
    std::string NetbiosName{};  // empty: the host's name in capitals
    std::string Workgroup = "WORKGROUP";
    std::string Comment{};      // the server string browse lists show
    bool NetBios = false;       // run nmbd: node status, name queries, browsing
    bool BrowseMaster = false;  // nmbd wins the browse election (implies NetBios and NT1)
    std::string MinProtocol{};  // "NT1" where browsing is tested; empty: Samba's default
    bool GuestAccess = false;   // unknown users become guests (for shares with GuestOk)
};

struct TShareOptions {
    std::string Comment{};
    bool ReadOnly = true;
    bool GuestOk = false;
    bool Browseable = true;
    bool Printer = false;  // a print queue (share type printer), not a disk
};

}  // namespace findlark::lab
