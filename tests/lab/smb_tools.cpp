/*
 * Runs Samba's client tools on a lab computer with the lab client's configuration file, and turns
 * their text output into values the tests can check. RunSmbTool is the one path to the tools.
 * ListShares, AnswersNodeStatus and WaitForBrowseList build tool arguments, with LogonArguments
 * adding the credentials, and then parse the output with the local Lines and Trimmed helpers.
 * AddBrowsingWorkgroup adds two servers and a bare computer, starts the servers and returns the
 * bare computer to browse from.
 */
#include "tests/lab/smb_tools.h"

#include <algorithm>
#include <sstream>

#include "platform/errors.h"
#include "platform/text_case.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_client.h"
#include "tests/lab/lab_host.h"
#include "tests/lab/smb_server.h"

namespace findlark::lab {
namespace {

// Splits the text with getline on '\n'. A trailing newline gives no empty last line, and any '\r'
// stays in the line for Trimmed to remove.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Strips spaces, tabs and carriage returns at both ends; empty or all-blank text gives an empty
// string. Example: " \tPC1\r" gives "PC1".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// smbtree -S prints each workgroup on a line of its own and its servers below it as
// "\t\\NAME  comment"; the servers shown for the workgroup, in capitals.
std::vector<std::string> ServersOfWorkgroup(const std::string& output, const std::string& workgroup) {
    std::vector<std::string> servers;
    bool inside = false;
    for (const auto& line : Lines(output)) {
        // A line that starts with neither a tab nor a space is a workgroup heading. It turns
        // "inside" on only when it matches the workgroup without regard to case, so servers under
        // other workgroups are skipped.
        if (!line.empty() && line[0] != '\t' && line[0] != ' ') {
            inside = UpperCase(Trimmed(line)) == UpperCase(workgroup);
        } else if (inside) {
            const std::string entry = Trimmed(line);
            // Indented lines that do not start with two backslashes are ignored.
            if (entry.rfind("\\\\", 0) != 0) continue;
            // The name runs from after the backslashes to the first space or tab, or to the end of
            // the line. Example: "\\pc1  comment" gives "PC1".
            const auto end = entry.find_first_of(" \t", 2);
            servers.push_back(UpperCase(entry.substr(2, end == std::string::npos ? std::string::npos : end - 2)));
        }
    }
    return servers;
}

}  // namespace

testsupport::TRunResult RunSmbTool(const TLabHost& from, const TLabClient& client, const std::string& tool,
                                   const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    // "-s" and the configuration file go before the caller's arguments, so every tool reads the
    // lab client's settings.
    std::vector<std::string> all{"-s", client.ConfigFile().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return from.Run(tool, all, client.Environment(), timeout);
}

std::vector<std::string> LogonArguments(const TLogon& logon) {
    // An empty user name means an anonymous logon; the password is then not used.
    if (logon.User.empty()) return {"-N"};
    // Example: user "alice" with password "pw" gives "-U" "alice%pw".
    return {"-U", logon.User + "%" + logon.Password};
}

std::vector<TShareEntry> ListShares(const TLabHost& from, const TLabClient& client, const std::string& server,
                                    const TLogon& logon) {
    // SMB2 or later only: smbclient would otherwise reconnect over SMB1 for the
    // workgroup list, which is not what is asked here.
    std::vector<std::string> arguments{"-L", server, "-g", "--option=client min protocol=SMB2_02"};
    const auto credentials = LogonArguments(logon);
    arguments.insert(arguments.end(), credentials.begin(), credentials.end());
    const auto result = RunSmbTool(from, client, "smbclient", arguments);
    // Any nonzero exit status throws with the tool's output. A wrong password therefore surfaces
    // as an exception and not as an empty list.
    if (result.Status != 0) throw Exception("smbclient -L " + server + " failed: " + result.Output);
    std::vector<TShareEntry> shares;
    // With "-g", shares come as "Type|Name|Comment" lines; lines with fewer than two bars are
    // skipped. Example: "Disk|pub|Public files" gives {"Disk", "pub", "Public files"}, and any
    // later bars stay in the comment.
    for (const auto& line : Lines(result.Output)) {
        const auto first = line.find('|');
        if (first == std::string::npos) continue;
        const auto second = line.find('|', first + 1);
        if (second == std::string::npos) continue;
        shares.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return shares;
}

bool AnswersNodeStatus(const TLabHost& from, const TLabClient& client, const std::string& address) {
    const auto result = RunSmbTool(from, client, "nmblookup", {"-A", address}, std::chrono::seconds(15));
    // A zero exit alone is not enough: the output must also contain a "<00>" name entry.
    return result.Status == 0 && result.Output.find("<00>") != std::string::npos;
}

bool WaitForBrowseList(const TLabHost& from, const TLabClient& client, const std::string& workgroup,
                       const std::vector<std::string>& servers, const TLogon& logon, std::chrono::milliseconds timeout) {
    std::vector<std::string> arguments{"-S"};
    const auto credentials = LogonArguments(logon);
    arguments.insert(arguments.end(), credentials.begin(), credentials.end());
    // The check sleeps 500 ms itself after each incomplete listing, so smbtree is not rerun back
    // to back while the election is still under way.
    return testsupport::WaitUntil(
        [&] {
            const auto result = RunSmbTool(from, client, "smbtree", arguments);
            const auto shown = ServersOfWorkgroup(result.Output, workgroup);
            // Each requested server must appear, compared in capitals, so "pc1" matches "PC1". An
            // empty server list counts as complete on the first run.
            const bool complete = std::all_of(servers.begin(), servers.end(), [&](const std::string& server) {
                return std::find(shown.begin(), shown.end(), UpperCase(server)) != shown.end();
            });
            if (!complete) testsupport::SleepMs(500);
            return complete;
        },
        timeout);
}

const TLabHost& AddBrowsingWorkgroup(TLab& lab, const std::string& workgroup, const TLogon& logon) {
    // pc1 is the browse master. pc2 runs NetBIOS and accepts NT1, so it can announce itself over
    // SMB1.
    auto& master = lab.AddHost("pc1").AddSmbServer({.Workgroup = workgroup, .BrowseMaster = true});
    auto& member = lab.AddHost("pc2").AddSmbServer({.Workgroup = workgroup, .NetBios = true, .MinProtocol = "NT1"});
    // Both servers get the same user before they start, so the logon works against either of them.
    master.AddUser(logon.User, logon.Password);
    member.AddUser(logon.User, logon.Password);
    const auto& browsing = lab.AddHost("pc3");
    // pc3 has no server. It is returned after the servers are started, as the computer to browse
    // from.
    lab.StartServers();
    return browsing;
}

}  // namespace findlark::lab
