#pragma once
// The control pipe: one administration request per connection on the local control
// socket, served one client at a time with the thread's own database connection.
// Only root and members of the group findlark may open the socket, since the
// answers carry the crawl account's password.

#include <memory>
#include <string>

#include "indexer/core/base_thread.h"
#include "platform/ipc/socket.h"

namespace findlark::indexer {

// The stop message: "#SHUTDOWN#" in UTF-16LE at the start of a message.
bool IsShutdownMessage(const TBytes& message);

class TPipeComm : public TBaseThread {
public:
    // Binds the socket at once (a failure is the thread's to report when it runs).
    TPipeComm();
    std::string GetThreadName() const override { return "Control pipe"; }

    // Sends the stop message to the pipe, as its own client, and waits for the echo;
    // raises when that fails. Nothing is sent when the thread has ended already.
    void SendShutdown();

protected:
    void DoExecute() override;
    // Also wakes the waiting thread, so that it ends even when the stop message
    // cannot be sent (a start that failed part-way).
    void TerminatedSet() override;

private:
    TSocket FPipe;
    TWakeup FWakeup;
    std::string FListenError;
};

}  // namespace findlark::indexer
