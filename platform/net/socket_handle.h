#pragma once
// A socket descriptor owned for a scope, and the wait for a datagram until a deadline.

#include <chrono>

namespace findlark {

class TSocketHandle {
public:
    explicit TSocketHandle(int fd) noexcept : FFd(fd) {}
    ~TSocketHandle();
    TSocketHandle(const TSocketHandle&) = delete;
    TSocketHandle& operator=(const TSocketHandle&) = delete;

    int Fd() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }

private:
    int FFd;
};

// Waits until the socket is readable or the deadline has passed (signals do not end
// the wait early). True when readable; false at the deadline or on a failure.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace findlark
