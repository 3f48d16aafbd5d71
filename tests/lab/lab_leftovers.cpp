/*
 * Clears what an earlier lab of the same slot left behind: processes first, then its namespaces,
 * then its folder, raising when a step fails.
 */
#include "tests/lab/lab_leftovers.h"

#include <filesystem>

#include "platform/errors.h"
#include "tests/lab/lab_processes.h"
#include "tests/lab/netns.h"

namespace findlark::lab {

void RemoveLeftovers(const std::string& namespacePrefix, const std::string& folder) {
    std::vector<std::string> stale;
    for (const auto& name : ListNetns()) {
        if (name.rfind(namespacePrefix, 0) == 0) stale.push_back(name);
    }
    // The finder runs again each round, so processes started while others are being killed are
    // still caught.
    const bool ended = KillAll([&] {
        std::vector<pid_t> pids = ProcessesMentioning(folder);
        for (const auto& name : stale) {
            const auto inside = ProcessesInNetns(name);
            pids.insert(pids.end(), inside.begin(), inside.end());
        }
        return pids;
    });
    if (!ended) throw Exception("processes of an earlier lab (" + namespacePrefix + ") do not end");
    for (const auto& name : stale) DeleteNetns(name);

    std::error_code error;
    // Only an absolute folder that carries the lab's mark is removed; an empty or relative name is
    // left alone.
    if (!folder.empty() && std::filesystem::path(folder).is_absolute() &&
        std::filesystem::exists(std::filesystem::path(folder) / kLabFolderMark, error))
        std::filesystem::remove_all(folder, error);
    if (error) throw Exception("cannot remove the folder of an earlier lab " + folder + ": " + error.message());
}

}  // namespace findlark::lab
