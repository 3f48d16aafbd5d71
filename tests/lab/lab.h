#pragma once
// A network of computers on this machine for one test: each computer a network
// namespace on a bridge of the lab's own "switch" namespace, with an address in the
// lab's subnet, able to reach the others and nothing else. Computers can run
// programs, SMB servers and NetBIOS name servers. Needs root (see
// FINDLARK_LAB_REQUIRE). Nothing is made in the machine's own network namespace, and
// no packet can leave the machine.
//
// Labs of tests running at the same time stay apart: each takes a free slot N
// (0..63) and with it the subnet 10.200.N.0/24 and the name prefix "fllabN-" of its
// namespaces. The first lab takes 10.200.0.0/24.
//
// The destructor (or Teardown) ends every process of the lab, deletes its namespaces
// and removes its folder, also when the test failed or threw. What a crashed test
// left behind is removed by the next lab that takes the same slot.
//
//   TLab lab;
//   auto& server = lab.AddHost("pc1").AddSmbServer();
//   server.AddUser("alice", "secret");
//   MakeFile(server.AddShare("data$").Path() / "report.docx", {.Size = 1300});
//   server.Start();
//   auto& crawler = lab.AddHost("crawler");
//   auto indexer = crawler.Start(IndexerProgram(), {}, lab.Client().Environment());

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/lab/lab_client.h"
#include "tests/lab/lab_host.h"
#include "tests/lab/lab_requirements.h"
#include "tests/lab/share_files.h"
#include "tests/lab/smb_server.h"
#include "tests/lab/smb_tools.h"

namespace findlark::testsupport {
class TTempDir;
}

namespace findlark::lab {

class TLabSlot;

class TLab {
public:
    static constexpr int kMaxHosts = 200;

    explicit TLab(const std::string& clientWorkgroup = "WORKGROUP");
    ~TLab();
    TLab(const TLab&) = delete;
    TLab& operator=(const TLab&) = delete;

    // A new computer. Names: 1 to 15 lower-case letters, digits or "-", starting with
    // a letter or digit; the name is also its host name and its line in the lab's
    // /etc/hosts. Addresses are given in order: .1, .2, ...
    TLabHost& AddHost(const std::string& name);
    TLabHost& Host(const std::string& name) const;  // raises when missing
    const std::vector<std::unique_ptr<TLabHost>>& Hosts() const noexcept { return FHosts; }

    int Slot() const noexcept { return FSlotNumber; }
    // "fllabN": the beginning of every namespace name of this lab.
    const std::string& Tag() const noexcept { return FTag; }
    std::string SwitchNamespace() const { return FTag + "-switch"; }
    std::string Subnet() const;                      // "10.200.N.0/24"
    std::string Address(int lastOctet) const;        // "10.200.N.<lastOctet>"
    std::string UnusedAddress() const;               // in the subnet, never a computer's
    const std::filesystem::path& Folder() const;

    // The SMB client configuration for programs under test and the lab's tools.
    const TLabClient& Client() const noexcept { return *FClient; }

    // Starts every SMB server that is not running, all at once, and waits until each
    // serves.
    void StartServers();

    // Ends everything of the lab (see above); the lab is unusable afterwards. Never
    // throws: problems are written to stderr.
    void Teardown() noexcept;

private:
    void WriteHostsFile() const;

    std::unique_ptr<TLabSlot> FSlot;
    int FSlotNumber = -1;
    std::string FTag;
    std::unique_ptr<testsupport::TTempDir> FFolder;
    std::unique_ptr<TLabClient> FClient;
    std::vector<std::unique_ptr<TLabHost>> FHosts;
    std::vector<std::string> FNamespaces;  // every namespace made, the switch first
    bool FTornDown = false;
};

}  // namespace findlark::lab
