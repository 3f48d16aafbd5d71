/*
 * Sets up and runs the real indexer for tests. TIndexerRoot holds a temporary folder laid out as
 * the service's root, datagram sinks for the system log and readiness messages, and a search port.
 * It builds the indexer's environment and reaches the database directly while the service is
 * stopped. TIndexerProcess clears old readiness messages through ForNewRun, then starts the
 * program as a child with that environment, writing its output to output.txt. It waits for READY=1
 * and stops the program with SIGTERM.
 */
#include "tests/indexer/indexer_process.h"

#include <signal.h>

#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/schema.h"
#include "platform/ipc/socket.h"
#include "tests/support/firebird_env.h"

namespace findlark::testsupport {

// The program path is fixed when the tests are built.
std::string IndexerProgram() { return FINDLARK_INDEXER_PROGRAM; }

namespace {

// A port nobody listens on now (the kernel's choice for an ephemeral bind).
std::uint16_t FreePort() { return LocalPort(ListenTcp(0).front()); }

}  // namespace

// The search port is chosen once, when the root is made, and stays the same for every run of the
// service in this root.
TIndexerRoot::TIndexerRoot() : FSearchPort(FreePort()) {
    UsePrivateFirebird();
    FSystemLog = std::make_unique<TDatagramSink>(Path("dev/log"));
    FReadiness = std::make_unique<TDatagramSink>(Path("notify.sock"));
}

void TIndexerRoot::WriteHive(const std::string& sections) const { WriteFile(HivePath(), "REGEDIT4\n\n" + sections); }

std::string TIndexerRoot::ReadHive() const { return ReadFile(HivePath()); }

std::string TIndexerRoot::ReadLogFile() const {
    // Checks that the file exists first, so a run that never wrote a log gives an empty string.
    return std::filesystem::exists(LogFilePath()) ? ReadFile(LogFilePath()) : std::string();
}

// The extra variables are applied last, so an extra entry overrides a variable of the same name
// set above, for example FINDLARK_ROOT.
std::map<std::string, std::string> TIndexerRoot::Environment(const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> environment = ClientEnvironment();
    environment["FIREBIRD"] = UsePrivateFirebird();
    environment["NOTIFY_SOCKET"] = FReadiness->Path();
    for (const auto& [name, value] : extra) environment[name] = value;
    return environment;
}

std::map<std::string, std::string> TIndexerRoot::ClientEnvironment() const {
    return {{"FINDLARK_ROOT", Root().string()}, {"FINDLARK_SEARCH_PORT", std::to_string(FSearchPort)}};
}

// A run with switches gets the default environment with no extra variables.
TRunResult TIndexerRoot::RunSwitches(const std::vector<std::string>& switches) const {
    return RunProgram(IndexerProgram(), switches, Environment());
}

void TIndexerRoot::PrepareDatabase(const std::function<void(db::TDatabase&)>& filler) const {
    // The folder for the database is created first, because the database file is placed under it.
    std::filesystem::create_directories(std::filesystem::path(DatabasePath()).parent_path());
    indexer::CreateDatabaseIfMissing({DatabasePath(), kClientLib, "SYSDBA", "quillborn"});
    db::TDatabase database({kClientLib, DatabasePath(), "SYSDBA", "", {}});
    filler(database);
}

void TIndexerRoot::ExecuteOnDatabase(const std::vector<std::string>& statements) const {
    db::TDatabase database({kClientLib, DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    // Every statement runs inside the one transaction given to RunUnitOfWork.
    db::RunUnitOfWork(transaction, [&] {
        for (const std::string& sql : statements) {
            db::TQuery query(transaction);
            query.SetSQL(sql);
            query.Execute();
        }
    });
}

std::vector<std::string> TIndexerRoot::EventLog() const {
    db::TDatabase database({kClientLib, DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    transaction.Start();
    db::TQuery query(transaction);
    query.SetSQL("SELECT MSG FROM EVENTLOG");
    std::vector<std::string> messages;
    // Messages are read in the order the query returns them, one string per row.
    for (query.Open(); !query.Eof(); query.Next()) messages.push_back(query.AsString(0));
    query.Close();
    transaction.Commit();
    return messages;
}

namespace {

std::string ProgramOf(const std::vector<std::string>& command) {
    // With an empty command, the indexer itself runs with no arguments; otherwise the first
    // element is the program.
    return command.empty() ? IndexerProgram() : command.front();
}

std::vector<std::string> ArgumentsOf(const std::vector<std::string>& command) {
    // For the command {"a", "b", "c"} the program is "a" and the arguments are {"b", "c"}.
    return command.empty() ? std::vector<std::string>{} : std::vector<std::string>(command.begin() + 1, command.end());
}

}  // namespace

// FRoot comes before FProcess, so ForNewRun clears the readiness sink before the child starts;
// otherwise a READY=1 left over from an earlier run could satisfy WaitReady.
TIndexerProcess::TIndexerProcess(TIndexerRoot& root, const std::map<std::string, std::string>& extra,
                                 const std::vector<std::string>& command)
    : FRoot(root.ForNewRun()),
      FProcess(ProgramOf(command), ArgumentsOf(command), root.Environment(extra), root.OutputPath()) {}

bool TIndexerProcess::WaitReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in 200 ms slices and checks between them whether the program still runs, so a
        // program that died ends the wait within about 200 ms.
        if (FRoot.Readiness().WaitFor("READY=1", std::chrono::milliseconds(200))) return true;
        if (!FProcess.Running()) return false;
    }
    return false;
}

int TIndexerProcess::Stop(std::chrono::milliseconds timeout) {
    FProcess.Signal(SIGTERM);
    return WaitExit(timeout);
}

int TIndexerProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto status = FProcess.Wait(timeout);
    // -1 when Wait gives no status within the time-out.
    return status ? *status : -1;
}

}  // namespace findlark::testsupport
