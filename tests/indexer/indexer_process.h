#pragma once
// The real findlark-indexer run by a test under a private FINDLARK_ROOT, with the
// peers it talks to: a system log socket at <root>/dev/log, a readiness socket
// ($NOTIFY_SOCKET) and a private database engine configuration.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/datagram_sink.h"
#include "tests/support/temp_dir.h"

namespace findlark::db {
class TDatabase;
}

namespace findlark::testsupport {

// Where the indexer under test was built.
std::string IndexerProgram();

class TIndexerRoot {
public:
    TIndexerRoot();

    std::filesystem::path Root() const { return FFolder.Path(); }
    std::string Path(const std::string& relative) const { return FFolder / relative; }
    std::string HivePath() const { return Path("etc/findlark/system.reg"); }
    std::string DatabasePath() const { return Path("var/lib/brindlewood/findlark/primary.db"); }
    std::string LogFilePath() const { return Path("var/log/findlark/findlark-indexer.log"); }
    std::string OutputPath() const { return Path("output.txt"); }

    // Writes the service hive: "REGEDIT4", an empty line, then the sections given.
    void WriteHive(const std::string& sections) const;
    std::string ReadHive() const;
    std::string ReadLogFile() const;  // empty when there is none

    // A TCP port for the search socket that was free when the root was made.
    std::uint16_t SearchPort() const noexcept { return FSearchPort; }

    // The environment of the indexer: FINDLARK_ROOT, the private engine folders,
    // FINDLARK_SEARCH_PORT and NOTIFY_SOCKET, plus the extra variables. Clients in
    // the test process use the first and third too.
    std::map<std::string, std::string> ClientEnvironment() const;
    std::map<std::string, std::string> Environment(const std::map<std::string, std::string>& extra = {}) const;

    // Forgets the readiness messages of earlier runs.
    TIndexerRoot& ForNewRun() {
        FReadiness->Clear();
        return *this;
    }

    TDatagramSink& SystemLog() { return *FSystemLog; }
    TDatagramSink& Readiness() { return *FReadiness; }

    // Runs the indexer with switches to its end; status and output.
    TRunResult RunSwitches(const std::vector<std::string>& switches) const;

    // Creates the service's database before its first start and hands a connection to
    // it to the filler (the service must not run).
    void PrepareDatabase(const std::function<void(db::TDatabase&)>& filler) const;
    // Runs statements on the database in one transaction (the service must not run).
    void ExecuteOnDatabase(const std::vector<std::string>& statements) const;

    // The messages of the EVENTLOG table in storage order, which is the order they
    // were written in for a table that nothing deleted from (the indexer must be
    // stopped).
    std::vector<std::string> EventLog() const;

private:
    TTempDir FFolder;
    std::unique_ptr<TDatagramSink> FSystemLog;
    std::unique_ptr<TDatagramSink> FReadiness;
    std::uint16_t FSearchPort = 0;
};

// One run of the service in the foreground.
class TIndexerProcess {
public:
    // The command runs the indexer (for example on a computer of the test lab); empty:
    // the indexer itself.
    explicit TIndexerProcess(TIndexerRoot& root, const std::map<std::string, std::string>& extra = {},
                             const std::vector<std::string>& command = {});

    // Waits for READY=1; false when the program ended or stayed silent.
    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Sends SIGTERM and waits for the exit status (-1 when it did not end in time).
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(90));
    // The exit status of a program that ends by itself.
    int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    pid_t Pid() const noexcept { return FProcess.Pid(); }

private:
    TIndexerRoot& FRoot;
    TChildProcess FProcess;
};

}  // namespace findlark::testsupport
