#pragma once
// Samba's client tools run on a lab computer with the lab's client configuration:
// what the SMB servers of the lab show to a client, seen from outside them; and a
// workgroup set up so that its browse list can be read.

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace findlark::lab {

class TLab;
class TLabClient;
class TLabHost;

struct TLogon {
    std::string User{};  // empty: anonymous
    std::string Password{};
};

// Runs smbclient, nmblookup, smbtree ... with "-s <client configuration>" before the
// arguments, on the computer.
testsupport::TRunResult RunSmbTool(const TLabHost& from, const TLabClient& client, const std::string& tool,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The arguments that log on as the user ("-U user%password"), or anonymously ("-N").
std::vector<std::string> LogonArguments(const TLogon& logon);

struct TShareEntry {
    std::string Type;  // "Disk", "Printer", "IPC"
    std::string Name;
    std::string Comment;
};

// The shares a server lists (smbclient -L over SMB2 or later); raises with the
// tool's output when the list cannot be had.
std::vector<TShareEntry> ListShares(const TLabHost& from, const TLabClient& client, const std::string& server,
                                    const TLogon& logon = {});

// Whether the address answers a NetBIOS node-status query (nmblookup -A).
bool AnswersNodeStatus(const TLabHost& from, const TLabClient& client, const std::string& address);

// Waits until the network's browse list (smbtree over SMB1) shows the workgroup with
// every one of the servers (NetBIOS names); false after the time-out. The logon must
// be a user of the browse master (smbtree 4.17 crashes when anonymous). A new
// workgroup needs its browse election first: about 25 s.
bool WaitForBrowseList(const TLabHost& from, const TLabClient& client, const std::string& workgroup,
                       const std::vector<std::string>& servers, const TLogon& logon,
                       std::chrono::milliseconds timeout = std::chrono::seconds(90));

// A workgroup whose browse list can be read: "pc1" its browse master, "pc2" a member
// that announces itself over NetBIOS and SMB1, both with the logon as a user, and
// "pc3" without a server to browse from. Starts the servers; returns "pc3".
const TLabHost& AddBrowsingWorkgroup(TLab& lab, const std::string& workgroup, const TLogon& logon);

}  // namespace findlark::lab
