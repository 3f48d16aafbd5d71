/*
 * Listens for readiness messages from a started service. The constructor binds a non-blocking
 * datagram socket at the path with SO_PASSCRED, so each datagram arrives with its sender's
 * credentials. WaitForReady loops: ReceiveReady drains every queued datagram, the pid is checked
 * to still run the program, then the socket is polled for up to 100 ms until the deadline. A
 * datagram counts only when its credentials name the awaited pid and one of its lines is exactly
 * READY=1. Descriptors sent along with it are closed.
 */
#include "platform/service/ready_listener.h"

#include "platform/errors.h"
#include "platform/service/process_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace findlark {
namespace {

[[noreturn]] void RaiseSocketError(int code, const std::string& path) {
    throw EOSError(code, "Cannot listen for the readiness of the service at " + path + ": " +
                             SystemErrorText(code, SysErrorMessage(code)));
}

// Lines are compared whole: "STATUS=x\nREADY=1" holds it, and "READY=10" does not.
bool HoldsReady(std::string_view message) {
    while (!message.empty()) {
        // With no newline, end is npos and substr takes the rest of the message.
        const auto end = message.find('\n');
        if (message.substr(0, end) == "READY=1")
            return true;
        if (end == std::string_view::npos)
            break;
        message.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

TReadyListener::TReadyListener(std::string path) : FPath(std::move(path)), FSocket(-1) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path of sizeof sun_path characters or more
    // is refused.
    if (FPath.size() >= sizeof address.sun_path)
        RaiseSocketError(ENAMETOOLONG, FPath);
    std::memcpy(address.sun_path, FPath.c_str(), FPath.size() + 1);
    FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FSocket < 0)
        RaiseSocketError(errno, FPath);
    const int on = 1;
    ::unlink(FPath.c_str());
    // SO_PASSCRED makes the kernel attach SCM_CREDENTIALS to each received datagram.
    if (::setsockopt(FSocket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved before close can change it. The socket is closed here because a throwing
        // constructor never runs the destructor.
        const int code = errno;
        ::close(FSocket);
        RaiseSocketError(code, FPath);
    }
}

TReadyListener::~TReadyListener() {
    ::close(FSocket);
    ::unlink(FPath.c_str());
}

bool TReadyListener::ReceiveReady(pid_t pid) {
    bool ready = false;
    for (;;) {
        char data[4096];
        // Room for the credentials and up to 16 passed descriptors.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 16)];
        iovec vector{data, sizeof data - 1};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC keeps received descriptors out of any child spawned before they are
        // closed.
        const ssize_t count = ::recvmsg(FSocket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // Also taken when the queue is empty (EAGAIN), so the whole queue is drained and a READY
        // seen earlier in the loop is kept.
        if (count < 0)
            return ready;  // nothing more waiting
        bool fromProcess = false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET)
                continue;
            if (header->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                // Credentials that name another pid mark the datagram as foreign.
                fromProcess = credentials.pid == pid;
            } else if (header->cmsg_type == SCM_RIGHTS) {
                // Descriptors handed over for keeping; this runner keeps none.
                const std::size_t handles = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                // Passed descriptors are closed whether or not the sender is the awaited pid.
                for (std::size_t i = 0; i < handles; ++i) {
                    int handle = -1;
                    std::memcpy(&handle, CMSG_DATA(header) + i * sizeof(int), sizeof handle);
                    ::close(handle);
                }
            }
        }
        if (fromProcess && HoldsReady(std::string_view(data, static_cast<std::size_t>(count))))
            ready = true;
    }
}

TReadyOutcome TReadyListener::WaitForReady(pid_t pid, const std::string& program,
                                           std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Draining first lets a READY sent just before the process ended still count.
        if (ReceiveReady(pid))
            return TReadyOutcome::roReady;
        // False when the process is gone, is a zombie, or its pid now belongs to another program.
        if (!ProcessRunsProgram(pid, program))
            return TReadyOutcome::roEnded;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return TReadyOutcome::roTimedOut;
        // The process is not our child, so its end shows only by looking; a short
        // poll interval keeps that look cheap and timely.
        pollfd entry{FSocket, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

}  // namespace findlark
