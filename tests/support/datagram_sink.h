#pragma once
// A Unix datagram socket bound at a path, standing in for the peers that receive
// datagrams from the programs: the system log at <root>/dev/log and the service
// manager's readiness socket ($NOTIFY_SOCKET).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace findlark::testsupport {

class TDatagramSink {
public:
    explicit TDatagramSink(const std::string& path);  // creates the folder; raises on failure
    ~TDatagramSink();
    TDatagramSink(const TDatagramSink&) = delete;
    TDatagramSink& operator=(const TDatagramSink&) = delete;

    const std::string& Path() const noexcept { return FPath; }

    // The next datagram, or nothing when none arrives within the time-out.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout);
    // Every datagram received so far plus those arriving within the time-out.
    const std::vector<std::string>& Collect(std::chrono::milliseconds timeout);
    // Forgets the datagrams received so far.
    void Clear() { FReceived.clear(); }
    // Waits until a datagram containing the text has arrived (it may have been
    // collected before).
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);

private:
    std::string FPath;
    int FSocket = -1;
    std::vector<std::string> FReceived;
};

}  // namespace findlark::testsupport
