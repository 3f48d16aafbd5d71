#pragma once
// The SMB server of one lab computer: smbd (and nmbd for NetBIOS and browsing) on the
// computer's address, port 445 (and 139 with NetBIOS), with a private smb.conf whose
// every folder lies in the computer's lab folder.
//
// Users are Samba users without system accounts: each test user is mapped (username
// map) onto an existing Unix account of its own (daemon, bin, sys, ...), whose Samba
// password is the test user's. A wrong password fails; guests are refused unless the
// options allow them. Shares lie in the computer's folder; the share list also holds
// IPC$ as every server's does.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/lab/smb_options.h"
#include "tests/support/child_process.h"

namespace findlark::lab {

class TLabClient;
class TLabHost;

class TShare {
public:
    TShare(std::string name, std::filesystem::path path, TShareOptions options)
        : FName(std::move(name)), FPath(std::move(path)), FOptions(std::move(options)) {}

    const std::string& Name() const noexcept { return FName; }
    // The folder the share shows; fill it with MakeFile, MakeFolder, MakeTree.
    const std::filesystem::path& Path() const noexcept { return FPath; }
    const TShareOptions& Options() const noexcept { return FOptions; }

private:
    std::string FName;
    std::filesystem::path FPath;
    TShareOptions FOptions;
};

class TSmbServer {
public:
    TSmbServer(const TLabHost& host, const TLabClient& client, TSmbServerOptions options);
    ~TSmbServer();  // stops the server
    TSmbServer(const TSmbServer&) = delete;
    TSmbServer& operator=(const TSmbServer&) = delete;

    // The options, with the NetBIOS name filled in.
    const TSmbServerOptions& Options() const noexcept { return FOptions; }
    const std::string& NetbiosName() const noexcept { return FOptions.NetbiosName; }

    // A share with an empty folder (a spool folder for a printer). Names ending in "$"
    // are hidden shares. Added to a running server, it restarts smbd (nmbd keeps
    // running, so the browse lists stay).
    TShare& AddShare(const std::string& name, const TShareOptions& options = {});
    TShare& Share(const std::string& name) const;  // raises when missing

    // A user with a password, usable at once, also on a running server.
    void AddUser(const std::string& name, const std::string& password);

    // Starts the server and returns once it serves: its port accepts, a share list
    // works and, with NetBIOS, it answers a node-status query. Raises with the
    // server's log when it does not come up.
    void Start();
    // The two halves of Start, so that a lab can start many servers together.
    void Launch();
    void WaitServing(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends smbd, nmbd and the RPC helpers smbd started (samba-dcerpcd, rpcd_*).
    void Stop();
    bool Running() const noexcept { return FSmbd != nullptr; }

    std::filesystem::path ConfigFile() const;
    std::filesystem::path LogFolder() const;
    // The ends of the server's log files, for failure messages.
    std::string LogTail() const;

private:
    struct TUser {
        std::string Name;
        std::string UnixAccount;
    };

    void WriteConfig() const;
    void LaunchSmbd();
    void StopSmbd();
    void StopHelpers();
    std::string NextUnixAccount() const;

    const TLabHost& FHost;
    const TLabClient& FClient;
    TSmbServerOptions FOptions;
    std::filesystem::path FFolder;
    std::vector<std::unique_ptr<TShare>> FShares;
    std::vector<TUser> FUsers;
    std::unique_ptr<testsupport::TChildProcess> FSmbd;
    std::unique_ptr<testsupport::TChildProcess> FNmbd;
};

}  // namespace findlark::lab
