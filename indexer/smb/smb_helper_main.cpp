// A program that is nothing but the SMB helper, for tests and diagnostics of the
// SMB layer without the whole service: "findlark_smb_helper --smb-helper" serves the
// socket on descriptor kSmbHelperSocket, exactly as "findlark-indexer --smb-helper".
#include <cstdio>
#include <cstring>

#include "indexer/smb/smb_session.h"

int main(int argc, char** argv) {
    using namespace findlark::indexer;
    if (argc != 2 || std::strcmp(argv[1], kSmbHelperSwitch) != 0) {
        std::fprintf(stderr, "Usage: %s %s (started by an SMB session, socket on descriptor %d)\n", argv[0],
                     kSmbHelperSwitch, kSmbHelperSocket);
        return 2;
    }
    return RunSmbHelper(kSmbHelperSocket);
}
