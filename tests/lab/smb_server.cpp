/*
 * Runs the Samba server of one lab computer. TSmbServer keeps the options, shares and users, and
 * WriteConfig rewrites smb.conf from them after each change. It starts smbd, and nmbd when NetBIOS
 * is on, as child processes through the host. The expected order is: construct (which validates
 * the options and writes a first config), add shares and users, then Start, or Launch for several
 * servers followed by WaitServing for each. Stop, which the destructor also runs, ends the daemons
 * and the RPC helpers that are found by the config file path.
 */
#include "tests/lab/smb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "platform/errors.h"
#include "platform/text_case.h"
#include "tests/lab/lab_client.h"
#include "tests/lab/lab_host.h"
#include "tests/lab/lab_processes.h"
#include "tests/lab/lab_requirements.h"
#include "tests/lab/share_files.h"
#include "tests/lab/smb_config.h"
#include "tests/lab/smb_tools.h"
#include "tests/support/temp_dir.h"

namespace findlark::lab {
namespace {

// Existing accounts of a Debian system that test users log on as, one each.
constexpr std::array<const char*, 14> kUnixAccounts = {"daemon", "bin",   "sys",   "games",    "man",    "lp",   "mail",
                                                       "news",   "uucp",  "proxy", "www-data", "backup", "list", "irc"};

// getpwnam_r returns 0 with found null when no entry exists. Any error, including a 4 KiB buffer
// that is too small for the entry, also counts as a missing account.
bool UnixAccountExists(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    return ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

// Whether something accepts TCP connections at the address and port, tried from the
// calling thread's network namespace.
bool Accepts(const std::string& address, int port) {
    // A failed socket, an unparsable address or a refused connect each give false, and an opened
    // descriptor is always closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool valid = ::inet_pton(AF_INET, address.c_str(), &target.sin_addr) == 1;
    const bool connected = valid && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return connected;
}

// Reads the whole file and keeps its last `length` bytes; a missing or unreadable file gives an
// empty text.
std::string Tail(const std::filesystem::path& path, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > length ? text.substr(text.size() - length) : text;
}

// Share and user names are compared without regard to letter case, so "Docs" and "DOCS" count as
// the same name.
bool SameName(const std::string& left, const std::string& right) { return UpperCase(left) == UpperCase(right); }

}  // namespace

TSmbServer::TSmbServer(const TLabHost& host, const TLabClient& client, TSmbServerOptions options)
    : FHost(host), FClient(client), FOptions(std::move(options)), FFolder(host.Folder() / "samba") {
    // An empty name becomes the host name in capitals, so host "alpha" gives "ALPHA"; the result
    // is then checked like any given name.
    if (FOptions.NetbiosName.empty()) FOptions.NetbiosName = UpperCase(host.Name());
    if (FOptions.BrowseMaster) FOptions.NetBios = true;
    CheckNetbiosName(FOptions.NetbiosName);
    CheckNetbiosName(FOptions.Workgroup);
    CheckComment(FOptions.Comment);
    // Only capitals, digits and '_' pass. An empty value also passes, because find_first_not_of
    // then returns npos.
    if (FOptions.MinProtocol.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        throw EConvertError("not a protocol name: \"" + FOptions.MinProtocol + "\"");
    // The state folders and an empty users.map are made before WriteConfig writes an smb.conf that
    // points at them.
    TSambaFolders(FFolder / "state").Create();
    MakeFolder(FHost.Folder() / "shares");
    testsupport::WriteFile(FFolder / "users.map", "");
    WriteConfig();
}

TSmbServer::~TSmbServer() {
    // Stop raises when the helpers do not end, and a destructor must not throw, so the error is
    // dropped here.
    try {
        Stop();
    } catch (...) {
        // The lab's teardown ends whatever is left.
    }
}

std::filesystem::path TSmbServer::ConfigFile() const { return FFolder / "smb.conf"; }

std::filesystem::path TSmbServer::LogFolder() const { return FFolder / "state" / "log"; }

void TSmbServer::WriteConfig() const {
    // The config is rebuilt each time from the current options and shares, so the file matches
    // FShares after every change.
    TServerConfig config{FOptions, FHost.Address(), TSambaFolders(FFolder / "state"), FFolder / "users.map", {}};
    for (const auto& share : FShares) config.Shares.push_back({share->Name(), share->Path(), share->Options()});
    testsupport::WriteFile(ConfigFile(), ServerConfigText(config));
}

TShare& TSmbServer::AddShare(const std::string& name, const TShareOptions& options) {
    CheckShareName(name);
    CheckComment(options.Comment);
    for (const auto& share : FShares) {
        if (SameName(share->Name(), name)) throw Exception("the share " + name + " exists already");
    }
    const auto path = FHost.Folder() / "shares" / name;
    MakeFolder(path);
    // A print queue's spool folder takes jobs from every user.
    if (options.Printer)
        std::filesystem::permissions(path, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    FShares.push_back(std::make_unique<TShare>(name, path, options));
    WriteConfig();
    // Only smbd restarts. StopHelpers leaves nmbd's pid out of the processes it kills, so nmbd
    // keeps running.
    if (Running()) {
        StopSmbd();
        LaunchSmbd();
        WaitServing();
    }
    // Each TShare is a heap object of its own, so this reference stays valid when later shares
    // make the vector grow.
    return *FShares.back();
}

TShare& TSmbServer::Share(const std::string& name) const {
    for (const auto& share : FShares) {
        if (SameName(share->Name(), name)) return *share;
    }
    throw Exception("the server " + NetbiosName() + " has no share " + name);
}

std::string TSmbServer::NextUnixAccount() const {
    // Takes the first account in the list that no user holds yet and that exists on this machine.
    // Once all fourteen are taken or missing, it raises.
    for (const char* account : kUnixAccounts) {
        const bool taken =
            std::any_of(FUsers.begin(), FUsers.end(), [&](const TUser& user) { return user.UnixAccount == account; });
        if (!taken && UnixAccountExists(account)) return account;
    }
    throw Exception("no Unix account is left to map another test user onto");
}

void TSmbServer::AddUser(const std::string& name, const std::string& password) {
    CheckUserName(name);
    CheckPassword(password);
    for (const auto& user : FUsers) {
        if (SameName(user.Name, name)) throw Exception("the user " + name + " exists already");
    }
    const std::string account = NextUnixAccount();
    FUsers.push_back({name, account});
    std::vector<std::pair<std::string, std::string>> map;
    for (const auto& user : FUsers) map.emplace_back(user.UnixAccount, user.Name);
    testsupport::WriteFile(FFolder / "users.map", UserMapText(map));

    // smbpasswd reads the password twice from its standard input, never from the
    // command line.
    const auto passwordFile = FFolder / "password";
    testsupport::WriteFile(passwordFile, password + "\n" + password + "\n");
    // The password file is readable and writable by its owner only, and it is removed right after
    // smbpasswd returns, before the exit status is checked.
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The tool, config, account and password paths reach the shell as $0..$3 instead of being
    // pasted into the script, so spaces or quotes in them stay intact. The file is redirected to
    // smbpasswd's standard input, where -s makes it read the password, and -a adds the account.
    const auto result = FHost.Run("/bin/sh",
                                  {"-c", "exec \"$0\" -c \"$1\" -s -a \"$2\" < \"$3\"", RequireTool("smbpasswd"),
                                   ConfigFile().string(), account, passwordFile.string()},
                                  {}, std::chrono::seconds(30));
    std::filesystem::remove(passwordFile);
    if (result.Status != 0) throw Exception("smbpasswd could not add the user " + name + ": " + result.Output);
}

void TSmbServer::LaunchSmbd() {
    const std::string log = LogFolder().string();
    // -F keeps smbd in the foreground as the child process the host tracks. Its own output goes to
    // smbd.out in the log folder, where LogTail also finds it.
    FSmbd = FHost.Start(RequireTool("smbd"), {"-F", "--no-process-group", "-s", ConfigFile().string(), "-l", log}, {},
                        (LogFolder() / "smbd.out").string());
}

void TSmbServer::Launch() {
    // Launch does nothing on a server that is already running. Otherwise it rewrites the config
    // first so that every change is included.
    if (Running()) return;
    WriteConfig();
    LaunchSmbd();
    if (FOptions.NetBios) {
        FNmbd = FHost.Start(RequireTool("nmbd"),
                            {"-F", "--no-process-group", "-s", ConfigFile().string(), "-l", LogFolder().string()}, {},
                            (LogFolder() / "nmbd.out").string());
    }
}

void TSmbServer::WaitServing(std::chrono::milliseconds timeout) {
    // One deadline covers all three phases, and left() gives the time that remains, never less
    // than zero.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    const auto fail = [&](const std::string& what) {
        throw Exception("the SMB server " + NetbiosName() + " on " + FHost.Address() + " " + what + "\n" + LogTail());
    };
    // The daemons are checked on every poll, so one that has exited fails at once with its log
    // instead of waiting out the whole timeout.
    const auto alive = [&] {
        if (!FSmbd || !FSmbd->Running()) fail("has ended");
        if (FNmbd && !FNmbd->Running()) fail("(nmbd) has ended");
    };

    if (!testsupport::WaitUntil(
            [&] {
                alive();
                // The probe runs inside the host's network namespace, where the server's address
                // is reachable.
                return FHost.Inside([&] { return Accepts(FHost.Address(), 445); });
            },
            left()))
        fail("does not accept connections on port 445");

    // The first share list also starts the RPC helpers, so later clients find them up.
    std::vector<TShareEntry> listed;
    // While ListShares raises, the server counts as not ready yet, and the listing is tried again
    // until the deadline.
    if (!testsupport::WaitUntil(
            [&] {
                alive();
                try {
                    listed = ListShares(FHost, FClient, FHost.Address());
                    return true;
                } catch (const Exception&) {
                    return false;
                }
            },
            left()))
        fail("does not list its shares");
    for (const auto& share : FShares) {
        // Shares that are not browseable, such as hidden ones, are not expected in the list. The
        // match on the name is exact, letter case included.
        if (!share->Options().Browseable) continue;
        const bool shown = std::any_of(listed.begin(), listed.end(),
                                       [&](const TShareEntry& entry) { return entry.Name == share->Name(); });
        if (!shown) fail("does not list its share " + share->Name());
    }

    if (FNmbd && !testsupport::WaitUntil(
                     [&] {
                         alive();
                         return AnswersNodeStatus(FHost, FClient, FHost.Address());
                     },
                     left()))
        fail("(nmbd) does not answer NetBIOS node-status queries");
}

void TSmbServer::Start() {
    Launch();
    WaitServing();
}

void TSmbServer::StopHelpers() {
    // samba-dcerpcd and its rpcd_* workers run in sessions of their own; they carry
    // the configuration file on their command lines.
    const pid_t keep = FNmbd ? FNmbd->Pid() : -1;
    const std::string config = ConfigFile().string();
    if (!KillAll([&] {
            auto pids = ProcessesMentioning(config);
            pids.erase(std::remove(pids.begin(), pids.end(), keep), pids.end());
            return pids;
        }))
        throw Exception("the helpers of the SMB server " + NetbiosName() + " do not end");
}

void TSmbServer::StopSmbd() {
    FSmbd.reset();  // kills smbd and its process group
    StopHelpers();
}

void TSmbServer::Stop() {
    // nmbd is reset first, so StopHelpers finds FNmbd empty and keeps no pid.
    FNmbd.reset();
    StopSmbd();
}

std::string TSmbServer::LogTail() const {
    std::string text;
    std::error_code error;
    // The error_code form makes a missing or unreadable log folder give an empty text instead of
    // raising.
    for (std::filesystem::directory_iterator entry(LogFolder(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_regular_file()) continue;
        // Only non-empty files appear, each under a header with its file name and cut to its last
        // 1500 bytes.
        const std::string tail = Tail(entry->path(), 1500);
        if (!tail.empty()) text += "--- " + entry->path().filename().string() + ":\n" + tail + "\n";
    }
    return text;
}

}  // namespace findlark::lab
