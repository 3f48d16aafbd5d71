#pragma once
// The SMB client configuration of the lab: a home folder whose .smb/smb.conf
// libsmbclient reads. Programs under test get it as HOME; the lab's own client tools
// read the same file. Its Samba folders (cache, locks, ...) lie beside it, so a
// client writes nothing outside the lab either.

#include <filesystem>
#include <map>
#include <string>

namespace findlark::lab {

class TLabClient {
public:
    TLabClient(const std::filesystem::path& home, const std::string& workgroup);

    const std::filesystem::path& Home() const noexcept { return FHome; }
    std::filesystem::path ConfigFile() const { return FHome / ".smb" / "smb.conf"; }
    // {"HOME": Home()}: the environment that makes a program use this configuration.
    std::map<std::string, std::string> Environment() const { return {{"HOME", FHome.string()}}; }

private:
    std::filesystem::path FHome;
};

}  // namespace findlark::lab
