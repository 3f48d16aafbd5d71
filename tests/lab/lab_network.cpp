/*
 * Builds the lab's network from ip commands: CreateSwitch must run before CreateComputer, whose
 * veth peer joins that switch's br0; sysctls of a namespace are written from a thread inside it.
 */
#include "tests/lab/lab_network.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "tests/lab/netns.h"

namespace findlark::lab {

void CreateSwitch(const std::string& switchNamespace) {
    RunIp({"netns", "add", switchNamespace});
    RunIp({"-n", switchNamespace, "link", "set", "lo", "up"});
    // mcast_snooping 0 makes the bridge flood multicast to every port instead of filtering it by
    // group membership.
    RunIp({"-n", switchNamespace, "link", "add", "br0", "type", "bridge", "stp_state", "0", "mcast_snooping", "0"});
    RunIp({"-n", switchNamespace, "link", "set", "br0", "up"});
}

void CreateComputer(const std::string& switchNamespace, const std::string& computerNamespace, int port,
                    const std::string& address) {
    const std::string peer = "port" + std::to_string(port);
    RunIp({"netns", "add", computerNamespace});
    RunIp({"-n", computerNamespace, "link", "set", "lo", "up"});
    // The veth pair is made in the computer's namespace and its peer moved straight into the
    // switch, so neither end ever appears in the machine's own namespace.
    RunIp({"-n", computerNamespace, "link", "add", "eth0", "type", "veth", "peer", "name", peer, "netns", switchNamespace});
    RunIp({"-n", switchNamespace, "link", "set", peer, "master", "br0", "up"});
    RunIp({"-n", computerNamespace, "addr", "add", address + "/24", "dev", "eth0"});
    RunIp({"-n", computerNamespace, "link", "set", "eth0", "up"});
    WriteNamespaceSysctl(computerNamespace, "net/ipv4/ping_group_range", "0 2147483647");
}

void SetAnswersPing(const std::string& computerNamespace, bool answers) {
    WriteNamespaceSysctl(computerNamespace, "net/ipv4/icmp_echo_ignore_all", answers ? "0" : "1");
}

void WriteNamespaceSysctl(const std::string& netns, const std::string& name, const std::string& value) {
    // /proc/sys/net shows the namespace of the thread that opens it.
    RunInNetns(netns, [&] {
        const std::string path = "/proc/sys/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw Exception("cannot open " + path + " in " + netns + ": " + SysErrorMessage(errno));
        const ssize_t written = ::write(fd, value.data(), value.size());
        // errno is saved before close can overwrite it.
        const int code = errno;
        ::close(fd);
        if (written != static_cast<ssize_t>(value.size()))
            throw Exception("cannot write " + path + " in " + netns + ": " + SysErrorMessage(code));
    });
}

}  // namespace findlark::lab
