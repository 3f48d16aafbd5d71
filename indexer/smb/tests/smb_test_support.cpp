/*
 * Provides the session factory and process counters the SMB tests share. NewSession puts in the
 * built helper when the options name none, then makes the session. The counters read /proc for
 * this process, so a test can compare the counts before and after a session to see its descriptors
 * and children given back.
 */
#include "indexer/smb/tests/smb_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace findlark::indexer::testing {

const char* const kHelperProgram = FINDLARK_SMB_HELPER_PROGRAM;
const char* const kFakeHelperProgram = FINDLARK_FAKE_SMB_HELPER_PROGRAM;

std::unique_ptr<TSmbSession> NewSession(const TSmbCredentials& credentials, TSmbOptions options) {
    if (options.HelperProgram.empty())
        options.HelperProgram = kHelperProgram;
    return std::make_unique<TSmbSession>(credentials, std::move(options));
}

std::size_t OpenDescriptorCount() {
    // The iterator's own open descriptor is itself listed in /proc/self/fd, so the count includes
    // it.
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

std::size_t ChildProcessCount() {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // Each thread's children file lists child ids separated by spaces. Summing over all
        // threads gives the process's total.
        std::ifstream file(task.path() / "children");
        count += static_cast<std::size_t>(
            std::distance(std::istream_iterator<std::string>(file), std::istream_iterator<std::string>()));
    }
    return count;
}

}  // namespace findlark::indexer::testing
