/*
 * Checks the workgroup, creates the Samba folders under .smb/samba, then writes .smb/smb.conf from
 * those folders and the workgroup.
 */
#include "tests/lab/lab_client.h"

#include "tests/lab/smb_config.h"
#include "tests/support/temp_dir.h"

namespace findlark::lab {

TLabClient::TLabClient(const std::filesystem::path& home, const std::string& workgroup) : FHome(home) {
    CheckNetbiosName(workgroup);
    const TSambaFolders folders(FHome / ".smb" / "samba");
    folders.Create();
    testsupport::WriteFile(ConfigFile(), ClientConfigText(folders, workgroup));
}

}  // namespace findlark::lab
