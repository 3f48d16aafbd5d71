#include "tests/indexer/indexer_process.h"

#include <signal.h>

#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "tests/support/firebird_env.h"

namespace findlark::testsupport {

std::string IndexerProgram() { return FINDLARK_INDEXER_PROGRAM; }

TIndexerRoot::TIndexerRoot() {
    UsePrivateFirebird();
    FSystemLog = std::make_unique<TDatagramSink>(Path("dev/log"));
    FReadiness = std::make_unique<TDatagramSink>(Path("notify.sock"));
}

void TIndexerRoot::WriteHive(const std::string& sections) const { WriteFile(HivePath(), "REGEDIT4\n\n" + sections); }

std::string TIndexerRoot::ReadHive() const { return ReadFile(HivePath()); }

std::string TIndexerRoot::ReadLogFile() const {
    return std::filesystem::exists(LogFilePath()) ? ReadFile(LogFilePath()) : std::string();
}

std::map<std::string, std::string> TIndexerRoot::Environment(const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> environment{
        {"FINDLARK_ROOT", Root().string()},
        {"FIREBIRD", UsePrivateFirebird()},
        {"NOTIFY_SOCKET", FReadiness->Path()},
    };
    for (const auto& [name, value] : extra) environment[name] = value;
    return environment;
}

TRunResult TIndexerRoot::RunSwitches(const std::vector<std::string>& switches) const {
    return RunProgram(IndexerProgram(), switches, Environment());
}

std::vector<std::string> TIndexerRoot::EventLog() const {
    db::TDatabase database({kClientLib, DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    transaction.Start();
    db::TQuery query(transaction);
    query.SetSQL("SELECT MSG FROM EVENTLOG");
    std::vector<std::string> messages;
    for (query.Open(); !query.Eof(); query.Next()) messages.push_back(query.AsString(0));
    query.Close();
    transaction.Commit();
    return messages;
}

TIndexerProcess::TIndexerProcess(TIndexerRoot& root, const std::map<std::string, std::string>& extra)
    : FRoot(root.ForNewRun()), FProcess(IndexerProgram(), {}, root.Environment(extra), root.OutputPath()) {}

bool TIndexerProcess::WaitReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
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
    return status ? *status : -1;
}

}  // namespace findlark::testsupport
