#pragma once
// Serves one connection of the search pipe on its own thread with its own database
// connection: reads the request, runs it, sends the reply (or the error reply), and
// closes the connection. Frees itself when its work ends.

#include "indexer/core/base_thread.h"
#include "platform/ipc/socket.h"

namespace findlark::indexer {

// How long a client may take to send its request, and a reply to be taken.
inline constexpr auto kPipeTimeout = std::chrono::milliseconds(120000);

class TProcessRequest : public TBaseThread {
public:
    // The listener has counted the connection in ActiveConnections already; the
    // request counts itself out when its work ends.
    explicit TProcessRequest(TSocket pipe);
    std::string GetThreadName() const override { return "Request processor"; }

protected:
    void DoExecute() override;

private:
    void SendReply(const TBytes& body);

    TSocket FPipe;
};

}  // namespace findlark::indexer
