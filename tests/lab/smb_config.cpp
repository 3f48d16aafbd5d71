/*
 * Writes the smb.conf texts of the lab and checks the names and texts that go into them.
 * ServerConfigText builds a [global] section from the server options, the address and the state
 * folders, then appends one section per share through ShareLines. ClientConfigText uses the same
 * FolderLines, so client programs also keep their state inside the lab. The Check functions raise
 * EConvertError for a value that would break a config line, a section header or smbpasswd's input,
 * and the server runs them before any value reaches these texts.
 */
#include "tests/lab/smb_config.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/errors.h"
#include "platform/text_case.h"

namespace findlark::lab {
namespace {

// Bytes 0x00..0x1f and 0x7f count as control characters. The cast stops bytes at or above 0x80,
// such as parts of UTF-8 letters, from counting, since as a signed char they would be negative and
// so below 0x20.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

void FolderLines(std::ostringstream& out, const TSambaFolders& folders) {
    out << "  private dir = " << folders.Private.string() << "\n"
        << "  lock directory = " << folders.Lock.string() << "\n"
        << "  state directory = " << folders.State.string() << "\n"
        << "  cache directory = " << folders.Cache.string() << "\n"
        << "  pid directory = " << folders.Pid.string() << "\n"
        << "  ncalrpc dir = " << folders.Ncalrpc.string() << "\n"
        << "  nmbd:socket dir = " << folders.NmbdSocket.string() << "\n";
}

void ShareLines(std::ostringstream& out, const TShareConfig& share) {
    const TShareOptions& options = share.Options;
    out << "\n[" << share.Name << "]\n"
        << "  path = " << share.Path.string() << "\n"
        << "  comment = " << options.Comment << "\n"
        << "  browseable = " << YesNo(options.Browseable) << "\n"
        << "  guest ok = " << YesNo(options.GuestOk) << "\n";
    // A printer section gets no "read only" line; only disk shares carry it.
    if (options.Printer) {
        // A queue that accepts jobs and prints nothing; listed with the printer type.
        out << "  printable = yes\n"
            << "  print command = /bin/true\n"
            << "  lpq command = /bin/true\n"
            << "  lprm command = /bin/true\n";
    } else {
        out << "  read only = " << YesNo(options.ReadOnly) << "\n";
    }
}

}  // namespace

TSambaFolders::TSambaFolders(const std::filesystem::path& root)
    : Root(root),
      Private(root / "private"),
      Lock(root / "lock"),
      State(root / "state"),
      Cache(root / "cache"),
      Pid(root / "pid"),
      Ncalrpc(root / "ncalrpc"),
      Log(root / "log"),
      NmbdSocket(root / "nmbd") {}

// Root itself is made as the parent of the others. create_directories raises
// std::filesystem::filesystem_error on failure and accepts folders that already exist.
void TSambaFolders::Create() const {
    for (const auto* folder : {&Private, &Lock, &State, &Cache, &Pid, &Ncalrpc, &Log, &NmbdSocket})
        std::filesystem::create_directories(*folder);
}

std::string ServerConfigText(const TServerConfig& config) {
    const TSmbServerOptions& options = config.Options;
    // A browse master needs nmbd, so it turns NetBIOS on even when NetBios is false; port 139 is
    // then served as well as 445.
    const bool netbios = options.NetBios || options.BrowseMaster;
    std::string minProtocol = options.MinProtocol;
    // An explicit MinProtocol wins. Otherwise a browse master gets NT1, because browse lists are
    // an SMB1 service. An empty value writes no line at all, which leaves Samba's default.
    if (minProtocol.empty() && options.BrowseMaster) minProtocol = "NT1";

    std::ostringstream out;
    out << "# One SMB server of a test lab. Every folder Samba writes to lies in the lab.\n"
        << "[global]\n"
        << "  server role = standalone server\n"
        << "  netbios name = " << options.NetbiosName << "\n"
        << "  workgroup = " << options.Workgroup << "\n"
        << "  server string = " << options.Comment << "\n"
        << "  interfaces = " << config.Address << "/24\n"
        << "  bind interfaces only = yes\n"
        << "  smb ports = " << (netbios ? "445 139" : "445") << "\n"
        << "  disable netbios = " << YesNo(!netbios) << "\n";
    if (!minProtocol.empty()) out << "  server min protocol = " << minProtocol << "\n";
    // A browse master gets os level 65 and the other servers get 0, so only the chosen server
    // takes part in the browse election.
    out << "  local master = " << YesNo(options.BrowseMaster) << "\n"
        << "  preferred master = " << YesNo(options.BrowseMaster) << "\n"
        << "  os level = " << (options.BrowseMaster ? 65 : 0) << "\n"
        << "  domain master = no\n"
        << "  wins support = no\n"
        << "  dns proxy = no\n"
        << "  name resolve order = bcast\n";
    FolderLines(out, config.Folders);
    // With "Bad User", a logon under an unknown user name becomes a guest session; with "Never",
    // such a logon is refused.
    out << "  passdb backend = tdbsam:" << (config.Folders.Private / "passdb.tdb").string() << "\n"
        << "  username map = " << config.UserMap.string() << "\n"
        << "  map to guest = " << (options.GuestAccess ? "Bad User" : "Never") << "\n"
        << "  load printers = no\n"
        << "  printing = bsd\n"
        << "  printcap name = /dev/null\n"
        << "  disable spoolss = yes\n"
        // What a Windows server reports: no Unix extensions, dot files not hidden,
        // DOS attributes from the user.DOSATTRIB extended attribute.
        << "  unix extensions = no\n"
        << "  hide dot files = no\n"
        << "  store dos attributes = yes\n"
        << "  ea support = yes\n"
        << "  log level = 1\n";
    // Share sections follow the global section in the order of config.Shares.
    for (const auto& share : config.Shares) ShareLines(out, share);
    return out.str();
}

std::string ClientConfigText(const TSambaFolders& folders, const std::string& workgroup) {
    std::ostringstream out;
    out << "# SMB clients in a test lab (libsmbclient reads it as $HOME/.smb/smb.conf).\n"
        << "[global]\n"
        << "  workgroup = " << workgroup << "\n"
        // SMB1 stays possible: browse lists are an SMB1 service.
        << "  client min protocol = NT1\n"
        << "  name resolve order = bcast host\n";
    FolderLines(out, folders);
    out << "  log level = 1\n";
    return out.str();
}

// For example, {{"daemon", "alice"}} gives "daemon = alice\n"; an empty list gives an empty text.
std::string UserMapText(const std::vector<std::pair<std::string, std::string>>& unixAndName) {
    std::string text;
    for (const auto& [unixName, name] : unixAndName) text += unixName + " = " + name + "\n";
    return text;
}

// Fifteen characters is the NetBIOS name limit. Only letters, digits, '-' and '_' pass, so spaces
// and dots are refused.
void CheckNetbiosName(const std::string& name) {
    const bool valid = !name.empty() && name.size() <= 15 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
    if (!valid) throw EConvertError("not a usable NetBIOS name (1 to 15 letters, digits, - or _): \"" + name + "\"");
}

void CheckShareName(const std::string& name) {
    // The lowered copy refuses the reserved section names in any letter case, such as "Global" or
    // "IPC$".
    const std::string lower = LowerCase(name);
    // Square brackets would break the "[name]" section header, and slashes or backslashes would
    // act as path separators.
    const bool valid = !name.empty() && name.size() <= 80 && !HasControl(name) &&
                       name.find_first_of("[]/\\") == std::string::npos && name.front() != ' ' && name.back() != ' ' &&
                       lower != "global" && lower != "homes" && lower != "printers" && lower != "ipc$";
    if (!valid) throw EConvertError("not a usable share name: \"" + name + "\"");
}

void CheckUserName(const std::string& name) {
    const bool valid = !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
    });
    if (!valid) throw EConvertError("not a usable user name (letters, digits, -, _ or .): \"" + name + "\"");
}

// The control characters include the newline that AddUser writes after each copy of the password
// for smbpasswd, so a newline inside a password would split it into two lines.
void CheckPassword(const std::string& password) {
    if (password.empty() || HasControl(password))
        throw EConvertError("a lab password must be non-empty without control characters");
}

// An empty comment passes; a newline in a comment would start a new config line.
void CheckComment(const std::string& comment) {
    if (HasControl(comment)) throw EConvertError("a comment must not contain control characters");
}

}  // namespace findlark::lab
