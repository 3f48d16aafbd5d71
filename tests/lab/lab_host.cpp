/*
 * Turns a program and its arguments into a findlark-lab-exec command line for one lab computer and
 * launches it through the test support's child-process helpers. Command is the one place that line
 * is built; Start and Run only split its result into element 0 and the rest. The host also owns at
 * most one SMB server, which AddSmbServer creates and SmbServer returns.
 */
#include "tests/lab/lab_host.h"

#include "platform/errors.h"
#include "tests/lab/lab_network.h"
#include "tests/lab/lab_requirements.h"
#include "tests/lab/smb_server.h"

namespace findlark::lab {

TLabHost::TLabHost(std::string name, std::string address, std::string netns, std::filesystem::path folder,
                   std::vector<TBind> binds, const TLabClient& client)
    : FName(std::move(name)),
      FAddress(std::move(address)),
      FNetns(std::move(netns)),
      FFolder(std::move(folder)),
      FBinds(std::move(binds)),
      FClient(client) {}

// Defined here, where TSmbServer is complete, because the unique_ptr member must see the full type
// to destroy it.
TLabHost::~TLabHost() = default;

std::vector<std::string> TLabHost::Command(const std::string& program, const std::vector<std::string>& arguments) const {
    // For host alpha with one bind: runner, --netns, its /run/netns path, --hostname, alpha,
    // --bind, source, target, --, program, arguments.
    std::vector<std::string> command{LabExecProgram(), "--netns", NamespacePath(), "--hostname", FName};
    for (const auto& bind : FBinds) {
        command.insert(command.end(), {"--bind", bind.Source, bind.Target});
    }
    command.emplace_back("--");
    const std::string found = FindTool(program);
    // A name FindTool cannot resolve is passed on bare and left for the runner's execvp to search.
    command.push_back(found.empty() ? program : found);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::unique_ptr<testsupport::TChildProcess> TLabHost::Start(const std::string& program,
                                                            const std::vector<std::string>& arguments,
                                                            const std::map<std::string, std::string>& environment,
                                                            const std::string& outputFile) const {
    const auto command = Command(program, arguments);
    return std::make_unique<testsupport::TChildProcess>(
        command[0], std::vector<std::string>(command.begin() + 1, command.end()), environment, outputFile);
}

testsupport::TRunResult TLabHost::Run(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& environment,
                                      std::chrono::milliseconds timeout) const {
    const auto command = Command(program, arguments);
    return testsupport::RunProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()), environment,
                                   timeout);
}

void TLabHost::SetAnswersPing(bool answers) const { lab::SetAnswersPing(FNetns, answers); }

TSmbServer& TLabHost::AddSmbServer(const TSmbServerOptions& options) {
    if (FSmbServer) throw Exception("the lab computer " + FName + " has an SMB server already");
    // The server keeps this host and the shared client; FClient is a reference, so the client must
    // outlive the host.
    FSmbServer = std::make_unique<TSmbServer>(*this, FClient, options);
    return *FSmbServer;
}

TSmbServer& TLabHost::SmbServer() const {
    if (!FSmbServer) throw Exception("the lab computer " + FName + " has no SMB server");
    return *FSmbServer;
}

}  // namespace findlark::lab
