/*
 * Builds and tears down a test network of computers, each computer getting its own network
 * namespace, folder and address in the slot's subnet. The constructor takes a slot, clears what an
 * earlier lab in that slot left behind, and prepares the shared folder, hosts file, resolver file
 * and switch namespace. AddHost then adds computers one at a time and rewrites the hosts file
 * after each addition. StartServers launches the SMB servers and waits for them. Teardown, which
 * the destructor and a failing constructor also call, kills the lab's processes, deletes the
 * namespaces in reverse order and releases the folder and the slot.
 */
#include "tests/lab/lab.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <thread>

#include "platform/errors.h"
#include "tests/lab/lab_leftovers.h"
#include "tests/lab/lab_network.h"
#include "tests/lab/lab_processes.h"
#include "tests/lab/lab_slot.h"
#include "tests/lab/netns.h"
#include "tests/support/temp_dir.h"

namespace findlark::lab {
namespace {

// Throws on any name outside 1 to 15 characters of a-z, 0-9 and '-', on a leading '-' and on
// "switch", which is already used for the switch namespace's suffix; for example "pc-1" passes,
// while "PC1" and "-pc" are rejected.
void CheckHostName(const std::string& name) {
    const bool valid = !name.empty() && name.size() <= 15 && name != "switch" && name.front() != '-' &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                       });
    if (!valid)
        throw EConvertError("not a usable lab computer name (1 to 15 of a-z, 0-9, -, not \"switch\"): \"" + name + "\"");
}

// Only reports whether stat succeeds on the path, so a target that cannot be reached counts as
// missing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// Each step depends on the one before it: the slot number gives the tag, the tag names the
// leftovers to remove, and the folder has to exist before the client, hosts file and switch are
// placed in it.
TLab::TLab(const std::string& clientWorkgroup) {
    try {
        FSlot = std::make_unique<TLabSlot>();
        FSlotNumber = FSlot->Number();
        FTag = "fllab" + std::to_string(FSlotNumber);
        RemoveLeftovers(FTag + "-", FSlot->PreviousFolder());

        FFolder = std::make_unique<testsupport::TTempDir>();
        // The Unix accounts test users log on as must reach the shares below it.
        std::filesystem::permissions(Folder(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
        testsupport::WriteFile(Folder() / kLabFolderMark, FTag + "\n");
        FSlot->RecordFolder(Folder().string());

        FClient = std::make_unique<TLabClient>(Folder() / "client", clientWorkgroup);
        MakeFolder(Folder() / "computers");
        WriteHostsFile();
        testsupport::WriteFile(Folder() / "etc" / "resolv.conf",
                               "# No name server is reachable from the lab.\n"
                               "nameserver 127.0.0.1\n"
                               "options timeout:1 attempts:1\n");

        FNamespaces.push_back(SwitchNamespace());
        CreateSwitch(SwitchNamespace());
    } catch (...) {
        // A constructor that throws never runs the destructor, so everything made so far is undone
        // here before the exception goes on.
        Teardown();
        throw;
    }
}

TLab::~TLab() { Teardown(); }

const std::filesystem::path& TLab::Folder() const { return FFolder->Path(); }

std::string TLab::Subnet() const { return Address(0) + "/24"; }

std::string TLab::Address(int lastOctet) const {
    if (lastOctet < 0 || lastOctet > 255) throw Exception("no address ends in " + std::to_string(lastOctet));
    return "10.200." + std::to_string(FSlotNumber) + "." + std::to_string(lastOctet);
}

// Hosts are numbered from 1 and kMaxHosts is 200, so no computer ever gets .254.
std::string TLab::UnusedAddress() const { return Address(254); }

void TLab::WriteHostsFile() const {
    // Rewritten in place: programs already running see the file through a bind mount
    // of this very inode.
    std::string text = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n";
    for (const auto& host : FHosts) text += host->Address() + "\t" + host->Name() + "\n";
    testsupport::WriteFile(Folder() / "etc" / "hosts", text);
}

// Rejected in order: a lab already torn down, an invalid name, a duplicate name and a full lab;
// nothing is created until all four checks pass.
TLabHost& TLab::AddHost(const std::string& name) {
    if (FTornDown) throw Exception("the lab has been torn down");
    CheckHostName(name);
    for (const auto& host : FHosts) {
        if (host->Name() == name) throw Exception("the lab has a computer " + name + " already");
    }
    if (static_cast<int>(FHosts.size()) >= kMaxHosts) throw Exception("the lab has no room for another computer");

    // The host number comes from the count so far, so the first computer is .1, the second .2, and
    // so on.
    const int number = static_cast<int>(FHosts.size()) + 1;
    const std::string netns = FTag + "-" + name;
    const std::filesystem::path folder = Folder() / "computers" / name;
    MakeFolder(folder);

    // The machine's files that programs on the computer see replaced by the lab's.
    std::vector<TBind> binds{{(Folder() / "etc" / "hosts").string(), "/etc/hosts"},
                             {(Folder() / "etc" / "resolv.conf").string(), "/etc/resolv.conf"},
                             {Client().ConfigFile().string(), "/etc/samba/smb.conf"}};
    for (const char* system : {"/var/log/samba", "/run/samba", "/var/lib/samba", "/var/cache/samba"}) {
        const auto own = folder / "system" / std::filesystem::path(system).relative_path();
        MakeFolder(own);
        binds.push_back({own.string(), system});
    }
    // Bind mounts need an existing target, so a file or folder missing on this machine, such as
    // /etc/samba/smb.conf without Samba installed, is left out.
    binds.erase(std::remove_if(binds.begin(), binds.end(), [](const TBind& bind) { return !Exists(bind.Target); }),
                binds.end());

    // The name is recorded before CreateComputer, so Teardown deletes the namespace even when
    // creating it fails partway.
    FNamespaces.push_back(netns);
    CreateComputer(SwitchNamespace(), netns, number, Address(number));
    FHosts.push_back(std::make_unique<TLabHost>(name, Address(number), netns, folder, binds, Client()));
    // The new host is added to the hosts file only after it is stored in FHosts, because
    // WriteHostsFile reads that list.
    WriteHostsFile();
    return *FHosts.back();
}

TLabHost& TLab::Host(const std::string& name) const {
    for (const auto& host : FHosts) {
        if (host->Name() == name) return *host;
    }
    throw Exception("the lab has no computer " + name);
}

void TLab::StartServers() {
    std::vector<TSmbServer*> started;
    for (const auto& host : FHosts) {
        // Hosts without a server, and servers already running, are skipped, so calling this again
        // only starts servers added since the last call.
        if (!host->HasSmbServer() || host->SmbServer().Running()) continue;
        host->SmbServer().Launch();
        started.push_back(&host->SmbServer());
    }
    // Each server's first share list starts its RPC helpers: waited for side by side.
    std::vector<std::exception_ptr> failures(started.size());
    std::vector<std::thread> waiters;
    for (std::size_t index = 0; index < started.size(); ++index) {
        waiters.emplace_back([&, index] {
            try {
                started[index]->WaitServing();
            } catch (...) {
                failures[index] = std::current_exception();
            }
        });
    }
    // All threads are joined before anything is rethrown; a std::thread that is destroyed while
    // still joinable calls std::terminate. Only the first failure in host order is rethrown.
    for (auto& waiter : waiters) waiter.join();
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// The flag makes a second call, for example the destructor after an explicit Teardown, do nothing.
void TLab::Teardown() noexcept {
    if (FTornDown) return;
    FTornDown = true;
    const auto report = [](const std::string& what) { std::cerr << "test lab teardown: " << what << std::endl; };
    try {
        const std::string folderText = FFolder ? Folder().string() + "/" : std::string();
        // The list is built by a callback, presumably so KillAll can look again after each round;
        // it combines processes that mention the lab folder with processes inside each lab
        // namespace.
        const bool ended = KillAll([&] {
            std::vector<pid_t> pids = ProcessesMentioning(folderText);
            for (const auto& netns : FNamespaces) {
                const auto inside = ProcessesInNetns(netns);
                pids.insert(pids.end(), inside.begin(), inside.end());
            }
            return pids;
        });
        if (!ended) report("processes of " + FTag + " do not end");
        // Reaps the server processes, which are children of this process.
        FHosts.clear();
    } catch (const std::exception& error) {
        report(error.what());
    }
    // Deleted in reverse order of creation, so the switch, which is first in the list, goes last;
    // a failure on one namespace is reported and the rest are still deleted.
    for (auto netns = FNamespaces.rbegin(); netns != FNamespaces.rend(); ++netns) {
        try {
            DeleteNetns(*netns);
        } catch (const std::exception& error) {
            report(error.what());
        }
    }
    // The slot is released last, after its folder and namespaces are gone, so the next lab cannot
    // take it while parts of this one remain.
    FClient.reset();
    FFolder.reset();
    FSlot.reset();
}

}  // namespace findlark::lab
