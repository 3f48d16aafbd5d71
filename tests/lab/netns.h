#pragma once
// Named network namespaces (the files in /run/netns that `ip netns` manages) and the
// `ip` command that configures them.

#include <functional>
#include <string>
#include <vector>

namespace findlark::lab {

// /run/netns/<name>.
std::string NetnsPath(const std::string& name);

// The names of every named network namespace on the machine.
std::vector<std::string> ListNetns();

// Runs `ip` with the arguments; raises with its output when it fails.
void RunIp(const std::vector<std::string>& arguments);

// Deletes a named namespace (`ip netns delete`); a missing one is no error.
void DeleteNetns(const std::string& name);

// Runs the body on a thread of its own that has joined the namespace, waits for it and
// passes on what it throws. Sockets the body opens belong to that namespace (and stay
// there when they outlive the body); threads it starts live there too.
void RunInNetns(const std::string& name, const std::function<void()>& body);

}  // namespace findlark::lab
