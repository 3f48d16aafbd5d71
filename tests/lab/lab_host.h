#pragma once
// One computer of the lab: a network namespace with an address on the lab's subnet.
// Programs run "on" it through findlark-lab-exec: in its network namespace, with its
// name as host name, and with a private view of /etc/hosts (the lab's computers),
// /etc/resolv.conf (no reachable name server), /etc/samba/smb.conf (the lab's client
// configuration) and Samba's default state folders (empty folders of this computer),
// so nothing a program does there touches the machine's own network or Samba state.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/lab/netns.h"
#include "tests/lab/smb_options.h"
#include "tests/support/child_process.h"

namespace findlark::lab {

class TLabClient;
class TSmbServer;

struct TBind {
    std::string Source;
    std::string Target;
};

class TLabHost {
public:
    TLabHost(std::string name, std::string address, std::string netns, std::filesystem::path folder,
             std::vector<TBind> binds, const TLabClient& client);
    ~TLabHost();
    TLabHost(const TLabHost&) = delete;
    TLabHost& operator=(const TLabHost&) = delete;

    const std::string& Name() const noexcept { return FName; }
    const std::string& Address() const noexcept { return FAddress; }
    const std::string& Namespace() const noexcept { return FNetns; }
    std::string NamespacePath() const { return NetnsPath(FNetns); }
    // This computer's own folder in the lab (its shares and Samba state lie below it).
    const std::filesystem::path& Folder() const noexcept { return FFolder; }

    // The command line that runs the program on this computer: element 0 is the
    // program to execute, the rest its arguments. For launchers of their own, such as
    // TChildProcess(command[0], {command.begin() + 1, command.end()}, ...).
    std::vector<std::string> Command(const std::string& program, const std::vector<std::string>& arguments) const;

    // Starts the program on this computer (see TChildProcess; killed with its process
    // group when the handle goes, and by the lab's teardown in any case).
    std::unique_ptr<testsupport::TChildProcess> Start(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      const std::map<std::string, std::string>& environment = {},
                                                      const std::string& outputFile = "") const;
    // Runs the program on this computer to its end (see RunProgram).
    testsupport::TRunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment = {},
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

    // Runs code of this test process on a thread inside this computer's network
    // namespace (sockets, pings, name queries) and gives back its result.
    template <class TBody>
    auto Inside(TBody&& body) const -> std::invoke_result_t<TBody&> {
        using TResult = std::invoke_result_t<TBody&>;
        if constexpr (std::is_void_v<TResult>) {
            RunInNetns(FNetns, body);
        } else {
            std::optional<TResult> result;
            RunInNetns(FNetns, [&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Whether this computer answers ICMP echo (it still answers ARP, NetBIOS, SMB).
    void SetAnswersPing(bool answers) const;

    // The SMB server of this computer, configured but not started (see TSmbServer).
    TSmbServer& AddSmbServer(const TSmbServerOptions& options = {});
    bool HasSmbServer() const noexcept { return FSmbServer != nullptr; }
    TSmbServer& SmbServer() const;  // raises when there is none

private:
    std::string FName;
    std::string FAddress;
    std::string FNetns;
    std::filesystem::path FFolder;
    std::vector<TBind> FBinds;
    const TLabClient& FClient;
    std::unique_ptr<TSmbServer> FSmbServer;
};

}  // namespace findlark::lab
