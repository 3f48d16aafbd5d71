#pragma once
// Whether a process id read from a pid file still belongs to the service: pids are
// reused, so a live process with that id is the service only when it runs the
// service's program.

#include <string>
#include <sys/types.h>

namespace findlark {

// True when pid is a live process (not a zombie) that runs the program: its
// executable is the program, or the program stands among its first three
// arguments (a script runs with its interpreter as the executable).
bool ProcessRunsProgram(pid_t pid, const std::string& program);

}  // namespace findlark
