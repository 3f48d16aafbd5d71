/*
 * Checks which local interface FindArpInterface picks for an address, using a fixed list built
 * with Interface(). Also checks that the live list from LocalIPv4Interfaces holds loopback with
 * its flag, netmask and index. Each made-up interface is up and has index 1. The hardware argument
 * decides whether it gets a hardware address.
 */
#include "platform/net/interfaces.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>

namespace findlark {
namespace {

TNetInterface Interface(const char* name, const char* address, const char* netmask, unsigned flags,
                        bool hardware = true) {
    TNetInterface item;
    item.Name = name;
    item.Index = 1;
    // IFF_UP is always set, so the cases vary only the other flags and never test a down
    // interface.
    item.Flags = IFF_UP | flags;
    item.Address = ::inet_addr(address);
    item.Netmask = ::inet_addr(netmask);
    if (hardware) item.HardwareAddress = THardwareAddress{0x02, 0, 0, 0, 0, 1};
    return item;
}

TEST(FindArpInterface, TakesTheArpSegmentThatHoldsTheAddress) {
    const std::vector<TNetInterface> interfaces{
        Interface("lo", "127.0.0.1", "255.0.0.0", IFF_LOOPBACK, false),
        Interface("eth0", "192.0.2.2", "255.255.255.0", IFF_BROADCAST),
        Interface("br0", "10.200.0.1", "255.255.0.0", IFF_BROADCAST),
        Interface("br1", "10.200.0.129", "255.255.255.128", IFF_BROADCAST),
        Interface("tun0", "172.16.0.1", "255.255.255.0", IFF_POINTOPOINT),
        Interface("noarp0", "172.17.0.1", "255.255.255.0", IFF_NOARP),
        Interface("wg0", "172.18.0.1", "255.255.255.0", 0, false),
        Interface("p2p", "172.19.0.1", "255.255.255.254", IFF_BROADCAST),
    };
    const struct {
        const char* Address;
        const char* Interface;  // nullptr: none
    } cases[] = {
        {"192.0.2.77", "eth0"},
        {"192.0.2.2", "eth0"},        // the own address
        {"10.200.0.11", "br0"},
        {"10.200.0.200", "br1"},      // the longer prefix
        {"198.51.100.1", nullptr},    // off every segment
        {"127.0.0.1", nullptr},       // loopback speaks no ARP
        {"172.16.0.2", nullptr},      // point-to-point
        {"172.17.0.2", nullptr},      // NOARP
        {"172.18.0.2", nullptr},      // no hardware address
        {"192.0.2.0", nullptr},       // the subnet's network address
        {"192.0.2.255", nullptr},     // the subnet's broadcast address
        {"172.19.0.0", "p2p"},        // a /31 has neither
    };
    for (const auto& c : cases) {
        const TNetInterface* found = FindArpInterface(interfaces, ::inet_addr(c.Address));
        if (c.Interface == nullptr) {
            // The message is streamed only when the check fails, that is when found is not null,
            // so found->Name is read only then.
            EXPECT_EQ(found, nullptr) << c.Address << " went to " << found->Name;
        } else {
            // ASSERT ends the test on a null result, so found->Name below is never read through a
            // null pointer.
            ASSERT_NE(found, nullptr) << c.Address;
            EXPECT_EQ(found->Name, c.Interface) << c.Address;
        }
    }
}

TEST(LocalIPv4Interfaces, ListsTheLoopbackAddress) {
    const std::vector<TNetInterface> interfaces = LocalIPv4Interfaces();
    const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                       [](const TNetInterface& item) { return item.Address == ::inet_addr("127.0.0.1"); });
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_NE(loopback->Flags & IFF_LOOPBACK, 0u);
    EXPECT_EQ(loopback->Netmask, ::inet_addr("255.0.0.0"));
    EXPECT_NE(loopback->Index, 0u);
}

}  // namespace
}  // namespace findlark
