#pragma once
// The running program's own file.

#include <string>

namespace findlark {

// Full path of the running program's executable.
std::string ProgramPath();

// Its file name without the folder, e.g. "findlark-indexer".
std::string ProgramFileName();

}  // namespace findlark
