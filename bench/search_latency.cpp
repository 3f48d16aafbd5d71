// Search and browse latency of the service over its local search socket, for indexes
// of 100,000 and 1,000,000 files, next to the same statements run directly on the
// database in the same run, so that the service's own share (request parsing, the
// connection each request opens, the reply stream and its compression) shows; and
// the throughput of 50 clients searching at once.
//
//   findlark-bench-search [FILES ...]        (default: 100000 1000000)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "bench/index_fill.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "indexer/pipes/search/search_statement.h"
#include "shared/searchclient/search_client.h"
#include "shared/searchclient/search_request.h"
#include "tests/indexer/running_indexer.h"
#include "tests/support/firebird_env.h"

namespace {

using namespace findlark;
using namespace findlark::testsupport;
using Clock = std::chrono::steady_clock;

// Timed runs per measurement, after one untimed warm-up; the percentiles index into these 40
// sorted times.
constexpr int kRuns = 40;
// Threads searching at once in the throughput phase, each looping until the stop flag is set.
constexpr int kClients = 50;

struct TPercentiles {
    double Median = 0;
    double P95 = 0;
};

// Returns milliseconds: with 40 runs the median is the 21st sorted time (index 20) and the p95 is
// the 39th (index 38).
TPercentiles Measure(const std::function<void()>& work) {
    work();  // warm the caches once
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[(times.size() * 95) / 100]};
}

struct TCase {
    std::string Name;
    TSearchParams Params;
};

// Query strings follow the fill's naming: report-3-1-7 aims at computer 3, share 1, folder 7,
// where the stem cycle makes every fourth file a report.
std::vector<TCase> Cases() {
    return {
        {"name search, FIRST 25, by folder", {.Query = "report-3-1-7"}},
        {"name search, FIRST 25, by name", {.Sort = 1, .Query = "report-3-1-7"}},
        {"name search, FIRST 25, by size", {.Sort = 2, .Query = "report-3-1-7"}},
        {"wildcard search *.mp3, FIRST 25", {.Query = "*.mp3"}},
        {"files and folders, by name", {.Mode = 2, .Sort = 1, .Query = "folder 1"}},
    };
}

// The statement the service runs for a request, run directly on a connection.
void RunDirect(db::TTransaction& transaction, const TSearchParams& params) {
    // The request goes through the same builder and parameter reader as a real request, so the
    // statement is built the way it is for the service.
    pugi::xml_document request;
    request.load_string(BuildSearchRequest(params).c_str());
    const indexer::TSearchStatement statement = indexer::BuildSearchStatement(
        indexer::ReadSearchParams(request.document_element().child("params")));
    db::TQuery query(transaction);
    for (const std::string& line : statement.Lines) query.AddSQL(line);
    for (const auto& [name, value] : statement.Params) query.SetString(name, value);
    // Each call starts and commits its own transaction on the one shared connection, so connecting
    // is not part of these timings.
    transaction.Start();
    // Reading column 0 of every row makes the whole result be fetched, not just opened.
    for (query.Open(); !query.Eof(); query.Next()) query.AsString(0);
    query.Close();
    transaction.Commit();
}

void Print(const std::string& what, TPercentiles service, TPercentiles direct) {
    std::printf("  %-38s %9.2f %9.2f %11.2f %9.2f\n", what.c_str(), service.Median, service.P95, direct.Median,
                direct.P95);
}

void Run(long files) {
    // Ten computers, one share each, folders of 100 files.
    const int folders = static_cast<int>(files / 1000);
    TRunningIndexer service;
    // The database is filled before Start, so the service begins on a ready index.
    service.Root().PrepareDatabase(
        [&](db::TDatabase& database) { indexer::FillIndex(database, {10, 1, folders, 100}); });
    std::printf("\n%ld files (10 computers, %d folders of 100 files each)\n", files, folders * 10);
    std::printf("  %-38s %9s %9s %11s %9s\n", "milliseconds", "median", "p95", "direct med", "p95");

    std::vector<std::pair<std::string, TPercentiles>> measured;
    service.Start();
    for (const TCase& c : Cases()) measured.emplace_back(c.Name, Measure([&] { Search({"."}, c.Params); }));
    const TPercentiles browse = Measure([] { Browse({"."}, {.HostId = 1, .FolderId = 2}); });

    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            while (!stop.load()) {
                try {
                    // i % 10 + 1 spans computers 1 to 10 and i % 7 + 1 spans folders 1 to 7 of
                    // share 1, spreading the 50 clients over different folders; a failed search is
                    // swallowed and not counted.
                    Search({"."}, {.Query = "report-" + std::to_string(i % 10 + 1) + "-1-" + std::to_string(i % 7 + 1)});
                    ++done;
                } catch (const std::exception&) {
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop.store(true);
    for (std::thread& client : clients) client.join();
    // Completed searches are divided by the time from before the threads started to after all of
    // them joined, so thread startup and the last in-flight searches fall in the denominator.
    const double perSecond = static_cast<double>(done.load()) / std::chrono::duration<double>(Clock::now() - start).count();
    service.Stop();

    // The same statements, directly on the database the service just left.
    db::TDatabase database({kClientLib, service.Root().DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    const std::vector<TCase> cases = Cases();
    // measured was filled in Cases() order, so index i pairs each service timing with its direct
    // one.
    for (std::size_t i = 0; i < cases.size(); ++i)
        Print(cases[i].Name, measured[i].second, Measure([&] { RunDirect(transaction, cases[i].Params); }));
    // Times only the opening of a fresh connection, which the direct runs above reuse instead of
    // opening.
    const TPercentiles connect = Measure([&] {
        db::TDatabase fresh({kClientLib, service.Root().DatabasePath(), "SYSDBA", "", {}});
        fresh.Connect();
    });
    // Browse and connect each have only one side; the empty TPercentiles prints as zeros.
    Print("browse a folder", browse, {});
    Print("opening a connection (each request does)", {}, connect);
    std::printf("  %d clients searching at once: %.0f searches/s\n", kClients, perSecond);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {100000, 1000000};
    UsePrivateFirebird();
    for (long files : counts) Run(files);
    return 0;
}
