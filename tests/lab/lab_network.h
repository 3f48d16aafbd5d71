#pragma once
// The lab's network: a "switch" namespace holding a bridge, and one namespace per
// computer joined to it by a veth pair. No interface, address or route is made
// outside these namespaces, and no computer has a route beyond the lab's subnet.

#include <string>

namespace findlark::lab {

// Makes the namespace with the bridge br0, up, spanning tree off (ports forward at
// once).
void CreateSwitch(const std::string& switchNamespace);

// Makes the computer's namespace: lo up; eth0 with the address (/24), its peer
// "port<number>" on the switch's bridge; ICMP datagram sockets allowed to every
// group (as Debian machines do), so unprivileged ping works there as elsewhere.
void CreateComputer(const std::string& switchNamespace, const std::string& computerNamespace, int port,
                    const std::string& address);

// Whether the computer answers ICMP echo requests (net.ipv4.icmp_echo_ignore_all).
void SetAnswersPing(const std::string& computerNamespace, bool answers);

// Writes a sysctl value of the namespace (name as in /proc/sys, "net/ipv4/...").
void WriteNamespaceSysctl(const std::string& netns, const std::string& name, const std::string& value);

}  // namespace findlark::lab
