#pragma once
// What a lab that ended without its teardown (a crash, a kill) left on the machine,
// removed by the next lab that takes its slot.

#include <string>

namespace findlark::lab {

// The file that marks a folder as a lab's own, so that only such a folder is removed.
inline const char* const kLabFolderMark = ".findlark-lab";

// Ends the processes in every namespace whose name begins with the prefix and those
// naming the folder, deletes those namespaces, and removes the folder when it carries
// the lab's mark. Raises when something cannot be removed.
void RemoveLeftovers(const std::string& namespacePrefix, const std::string& folder);

}  // namespace findlark::lab
