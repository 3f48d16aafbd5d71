#pragma once
// The helper process of one SMB session: started with one end of a socket pair as
// descriptor kSmbHelperSocket and nothing else inherited, ended and reaped by its
// owner.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace findlark::indexer {

class TSmbHelperProcess {
public:
    // Starts "program --smb-helper" in its own process group, with an empty signal
    // mask and default signal actions, standard input and output on /dev/null and
    // standard error inherited. Raises ESmbError when it cannot be started.
    explicit TSmbHelperProcess(const std::string& program);
    ~TSmbHelperProcess();  // as End with a short grace time
    TSmbHelperProcess(const TSmbHelperProcess&) = delete;
    TSmbHelperProcess& operator=(const TSmbHelperProcess&) = delete;

    // The session's end of the socket pair (non-blocking); -1 once closed.
    int Socket() const noexcept { return FSocket; }

    // Closes the socket, which tells the helper to end, gives it the grace time to
    // do so, kills it when it has not and reaps it.
    void End(std::chrono::milliseconds grace) noexcept;
    // Kills the helper at once, closes the socket and reaps the helper.
    void Kill() noexcept;

    // How the helper ended ("exit status 3", "signal 11"); empty while it runs or
    // when that is unknown.
    const std::string& ExitDescription() const noexcept { return FExitDescription; }

private:
    void CloseSocket() noexcept;
    bool WaitForExit(std::chrono::milliseconds timeout) noexcept;
    void Reap(bool wait) noexcept;

    pid_t FPid = -1;
    int FSocket = -1;
    std::string FExitDescription;
};

}  // namespace findlark::indexer
