/*
 * Closes the owned descriptor when the handle leaves scope, and waits with poll until one
 * descriptor is readable or a deadline passes, working out the remaining time again after each
 * interrupted wait.
 */
#include "platform/net/socket_handle.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace findlark {

TSocketHandle::~TSocketHandle() {
    if (FFd >= 0) ::close(FFd);
}

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    pollfd waiting{fd, POLLIN, 0};
    for (;;) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        // Rounded up, so that the wait never ends before the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        const int timeout = ms <= 0 ? 0 : (ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        const int ready = ::poll(&waiting, 1, timeout);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        // A zero-timeout poll that found nothing means the deadline has passed. A zero result
        // after a positive timeout loops again, so that the remainder is worked out once more.
        if (ready == 0 && timeout == 0) return false;
    }
}

}  // namespace findlark
