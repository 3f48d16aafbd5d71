// The lab's smb.conf texts: no folder outside the lab, no name that breaks the file.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/errors.h"
#include "tests/lab/smb_config.h"

namespace findlark::lab {
namespace {

// Every value of the text that is an absolute path.
std::vector<std::string> Paths(const std::string& text) {
    // Collects the value of each "name = value" line that begins with '/'. Lines without " = " are
    // skipped.
    std::vector<std::string> paths;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 3);
        // A "tdbsam:" prefix is removed, so the password database path is checked too. Example:
        // "tdbsam:/x" gives "/x".
        if (value.rfind("tdbsam:", 0) == 0) value = value.substr(7);
        if (!value.empty() && value[0] == '/') paths.push_back(value);
    }
    return paths;
}

TEST(SmbConfig, KeepsEveryFolderOfServerAndClientInTheLab) {
    const std::string root = "/lab/pc1";
    // The server has a browse master, a disk share and a printer share, all with folders under
    // root.
    TServerConfig server{{.NetbiosName = "PC1", .BrowseMaster = true},
                         "10.200.0.1",
                         TSambaFolders(root + "/state"),
                         root + "/users.map",
                         {{"pub", root + "/shares/pub", {}}, {"laser", root + "/shares/laser", {.Printer = true}}}};
    const std::string serverText = ServerConfigText(server);
    // The client's Samba folders go under root + "/client", apart from the server's "state"
    // folder.
    const std::string clientText = ClientConfigText(TSambaFolders(root + "/client"), "WORKGROUP");
    for (const auto* text : {&serverText, &clientText}) {
        for (const auto& path : Paths(*text)) {
            // The printer's commands are the only programs named.
            if (path == "/bin/true" || path == "/dev/null") continue;
            // Every other absolute path must lie under root + "/"; a bare root prefix such as
            // "/lab/pc10" does not pass.
            EXPECT_EQ(path.rfind(root + "/", 0), 0u) << path;
        }
    }
    // Each listed folder option must appear, indented by two spaces, under "state/" for the server
    // and under "client/" for the client.
    for (const char* option : {"private dir", "lock directory", "state directory", "cache directory", "pid directory",
                               "ncalrpc dir", "nmbd:socket dir"}) {
        EXPECT_NE(serverText.find(std::string("  ") + option + " = " + root + "/state/"), std::string::npos) << option;
        EXPECT_NE(clientText.find(std::string("  ") + option + " = " + root + "/client/"), std::string::npos) << option;
    }
}

TEST(SmbConfig, RefusesNamesThatWouldBreakTheFile) {
    struct TCase {
        void (*Check)(const std::string&);
        const char* Value;
        bool Valid;
    };
    // Refused: an empty or sixteen-character NetBIOS name, or one with a space; share names with
    // "]", a newline, a leading space, or the names "Global" and "IPC$"; a user name with "%" or
    // an empty one; an empty password; and newlines in passwords and comments.
    const TCase cases[] = {
        {CheckNetbiosName, "PC-01_A", true},
        {CheckNetbiosName, "", false},
        {CheckNetbiosName, "SIXTEEN-LETTERS1", false},
        {CheckNetbiosName, "PC 1", false},
        {CheckShareName, "data$", true},
        {CheckShareName, "Shared Docs", true},
        {CheckShareName, "a]b", false},
        {CheckShareName, "line\nbreak", false},
        {CheckShareName, "Global", false},
        {CheckShareName, "IPC$", false},
        {CheckShareName, " padded", false},
        {CheckUserName, "alice.smith", true},
        {CheckUserName, "alice%x", false},
        {CheckUserName, "", false},
        {CheckPassword, "p@ss w%rd", true},
        {CheckPassword, "two\nlines", false},
        {CheckPassword, "", false},
        {CheckComment, "Public files", true},
        {CheckComment, "two\nlines", false},
    };
    // Valid values must not throw at all; refused values must throw EConvertError in particular,
    // not just any exception.
    for (const auto& entry : cases) {
        if (entry.Valid)
            EXPECT_NO_THROW(entry.Check(entry.Value)) << entry.Value;
        else
            EXPECT_THROW(entry.Check(entry.Value), EConvertError) << entry.Value;
    }
}

}  // namespace
}  // namespace findlark::lab
