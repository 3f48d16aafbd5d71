#pragma once
// A stand-in for the NetBIOS name service of many computers at once: it takes the
// node-status queries sent to port 137 of any local address and holds them until no
// new query has come for a quiet time, then answers the whole batch. The sizes of the
// batches show how many computers were tested together.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace findlark::indexer::testsupport {

class TBatchResponder {
public:
    // Queries to an address for which alive(address) is true get a positive answer,
    // others a reply without an answer record. Bound in the calling thread's network
    // namespace; raises when port 137 cannot be bound.
    TBatchResponder(std::function<bool(std::uint32_t)> alive, std::chrono::milliseconds quiet);
    ~TBatchResponder();
    TBatchResponder(const TBatchResponder&) = delete;
    TBatchResponder& operator=(const TBatchResponder&) = delete;

    std::vector<std::size_t> Batches();

private:
    struct TQuery;
    void Run(std::stop_token stop);
    void AnswerAll(std::vector<TQuery>& pending);

    const std::function<bool(std::uint32_t)> FAlive;
    const std::chrono::milliseconds FQuiet;
    int FSocket = -1;
    std::mutex FMutex;
    std::vector<std::size_t> FBatches;
    std::jthread FThread;
};

}  // namespace findlark::indexer::testsupport
