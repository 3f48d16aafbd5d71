#pragma once
// What the SMB tests share: sessions on the built helpers, and the process's own
// descriptors and children, which every session must give back.

#include <cstddef>
#include <memory>
#include <string>

#include "indexer/smb/smb_session.h"

namespace findlark::indexer::testing {

// The real helper and the misbehaving one, as built beside the tests.
extern const char* const kHelperProgram;
extern const char* const kFakeHelperProgram;

std::unique_ptr<TSmbSession> NewSession(const TSmbCredentials& credentials, TSmbOptions options = {});

// Open descriptors of this process.
std::size_t OpenDescriptorCount();
// Child processes of this process, zombies included.
std::size_t ChildProcessCount();

}  // namespace findlark::indexer::testing
