#pragma once
// Finding and ending the processes of a lab: those inside a network namespace and
// those naming a lab folder on their command line (helpers that Samba starts in a
// session of their own are found either way).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace findlark::lab {

// Live processes (zombies left out) in the named network namespace.
std::vector<pid_t> ProcessesInNetns(const std::string& name);

// Live processes whose command line contains the text.
std::vector<pid_t> ProcessesMentioning(const std::string& text);

// Sends SIGKILL to every process the finder lists, again and again, until it lists
// none or the time-out passes; true when none is left. This process is never killed.
bool KillAll(const std::function<std::vector<pid_t>()>& finder,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace findlark::lab
