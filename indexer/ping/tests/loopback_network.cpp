/*
 * Moves the calling thread into a new network namespace with its loopback interface up, and moves
 * it back on destruction. The former namespace stays open as a descriptor for that return.
 */
#include "indexer/ping/tests/loopback_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace findlark::indexer::testsupport {
namespace {

void BringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) RaiseOSError(errno);
    ifreq request{};
    // Copies at most IFNAMSIZ-1 characters, so the zero-initialized request keeps its terminating
    // zero.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int result = ::ioctl(fd, SIOCGIFFLAGS, &request);
    if (result == 0) {
        // The flags are read first, so setting IFF_UP keeps all the others.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        result = ::ioctl(fd, SIOCSIFFLAGS, &request);
    }
    const int error = errno;
    ::close(fd);
    if (result != 0) RaiseOSError(error);
}

}  // namespace

TLoopbackNetwork::TLoopbackNetwork() {
    // The thread's own namespace is opened, since unshare with CLONE_NEWNET moves only the calling
    // thread.
    FFormer = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (FFormer < 0) RaiseOSError(errno);
    if (::unshare(CLONE_NEWNET) != 0) {
        const int error = errno;
        ::close(FFormer);
        RaiseOSError(error);
    }
    try {
        // If loopback cannot be brought up, the thread is moved back before the error goes on, so
        // a failed constructor leaves the namespace unchanged.
        BringLoopbackUp();
    } catch (...) {
        ::setns(FFormer, CLONE_NEWNET);
        ::close(FFormer);
        throw;
    }
}

TLoopbackNetwork::~TLoopbackNetwork() {
    ::setns(FFormer, CLONE_NEWNET);
    ::close(FFormer);
}

}  // namespace findlark::indexer::testsupport
