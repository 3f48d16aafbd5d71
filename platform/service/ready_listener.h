#pragma once
// The runner's end of the readiness protocol: a datagram socket whose path the
// program finds in $NOTIFY_SOCKET and to which it sends "READY=1" once it serves.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace findlark {

enum class TReadyOutcome {
    roReady,     // the process sent READY=1
    roEnded,     // the process ended first
    roTimedOut,  // neither happened before the deadline
};

class TReadyListener {
public:
    // Binds the socket at path, replacing a socket file left by an earlier run.
    // Raises EOSError.
    explicit TReadyListener(std::string path);
    // Closes the socket and removes its file.
    ~TReadyListener();
    TReadyListener(const TReadyListener&) = delete;
    TReadyListener& operator=(const TReadyListener&) = delete;

    const std::string& Path() const { return FPath; }

    // Waits for READY=1 from the process pid (datagrams of other senders are
    // dropped), for its end, or for the deadline.
    TReadyOutcome WaitForReady(pid_t pid, const std::string& program, std::chrono::steady_clock::time_point deadline);

private:
    bool ReceiveReady(pid_t pid);

    std::string FPath;
    int FSocket;
};

}  // namespace findlark
