#pragma once
// The listener of the search pipe: the local socket and the TCP port. Each accepted
// connection goes to a request thread of its own; from 50 running ones on, a new
// connection gets the overload reply instead. The service stops the listener from
// inside (Terminate wakes it); nothing a client sends can stop it.

#include <memory>
#include <string>
#include <vector>

#include "indexer/core/base_thread.h"
#include "platform/ipc/socket.h"

namespace findlark::indexer {

inline constexpr std::int32_t kMaxActiveConnections = 50;

class TPipeServ : public TBaseThread {
public:
    // Binds the sockets at once, so that they accept connections as soon as the
    // service reports it runs; a failure is the thread's to report when it starts.
    TPipeServ();
    std::string GetThreadName() const override { return "Server pipe"; }

protected:
    void DoExecute() override;
    void TerminatedSet() override;

private:
    void Serve(TSocket connection);

    std::vector<TSocket> FListeners;
    std::string FListenError;
    TWakeup FWakeup;
};

}  // namespace findlark::indexer
