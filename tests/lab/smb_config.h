#pragma once
// The smb.conf texts of the lab: a server's, with every folder Samba writes to inside
// the lab, and the client configuration that programs under test read from
// $HOME/.smb/smb.conf. Names that would break the file are refused.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/lab/smb_options.h"

namespace findlark::lab {

// Every folder a Samba program keeps state, sockets or logs in, below one root.
struct TSambaFolders {
    explicit TSambaFolders(const std::filesystem::path& root);
    void Create() const;  // makes all of them

    std::filesystem::path Root, Private, Lock, State, Cache, Pid, Ncalrpc, Log, NmbdSocket;
};

struct TShareConfig {
    std::string Name;
    std::filesystem::path Path;
    TShareOptions Options;
};

struct TServerConfig {
    TSmbServerOptions Options;  // with NetbiosName filled in
    std::string Address;        // the host's IPv4 address; the lab's subnets are /24
    TSambaFolders Folders;
    std::filesystem::path UserMap;
    std::vector<TShareConfig> Shares;
};

std::string ServerConfigText(const TServerConfig& config);
std::string ClientConfigText(const TSambaFolders& folders, const std::string& workgroup);
// "unix = name" lines: each test user logs on as an existing Unix account.
std::string UserMapText(const std::vector<std::pair<std::string, std::string>>& unixAndName);

// Raise EConvertError with the reason when a value cannot be used.
void CheckNetbiosName(const std::string& name);  // also workgroups
void CheckShareName(const std::string& name);
void CheckUserName(const std::string& name);
void CheckPassword(const std::string& password);
void CheckComment(const std::string& comment);

}  // namespace findlark::lab
