/*
 * Carries frames between a session and its helper over a non-blocking socket. Each Send or Receive
 * gets one deadline, and the stop callback is polled while waiting. Incoming bytes collect in one
 * buffer sized for the largest frame: TryExtract hands out frames in place, and ReceiveMore
 * compacts and refills the buffer. Every failure goes through Fail, which kills the helper and
 * stores the error in FFailure, so EnsureAlive rethrows it on every later Send or Receive.
 */
#include "indexer/smb/smb_helper_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace findlark::indexer {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Bounds both how often StopRequested is called and how long one poll may sleep, so a stop is seen
// within about this interval even under a long time-out.
constexpr milliseconds kStopPollInterval{200};
constexpr std::size_t kBufferSize = smbwire::kFrameHeaderSize + smbwire::kMaxFramePayload;
// Time a helper that closed its socket gets to end by itself, so that its own exit
// status describes the failure rather than our kill.
constexpr milliseconds kEndedGrace{100};

std::string DurationText(milliseconds duration) {
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

bool IsEndOfHelper(int error) { return error == ECONNRESET || error == EPIPE; }

}  // namespace

TSmbHelperLink::TSmbHelperLink(const std::string& program, const TSmbOptions& options)
    : FOptions(options), FHelper(program), FBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
    // A zero or negative time-out becomes 1 ms, so each Send or Receive starts with a deadline in
    // the future.
    FOptions.Timeout = std::max(FOptions.Timeout, milliseconds(1));
}

void TSmbHelperLink::EnsureAlive() const {
    if (FFailure)
        throw *FFailure;
}

void TSmbHelperLink::Fail(int code, const std::string& message) {
    FHelper.Kill();
    FFailure.emplace(code, message);
    throw *FFailure;
}

void TSmbHelperLink::FailMalformed(const std::string& detail) {
    Fail(EPROTO, "Malformed answer from the SMB helper (" + detail + ")");
}

void TSmbHelperLink::FailEnded() {
    FHelper.End(kEndedGrace);
    const std::string& how = FHelper.ExitDescription();
    Fail(ECONNRESET, "The SMB helper ended unexpectedly" + (how.empty() ? std::string() : " (" + how + ")"));
}

void TSmbHelperLink::CheckStop(steady_clock::time_point now) {
    if (!FOptions.StopRequested || now < FNextStopCheck)
        return;
    FNextStopCheck = now + kStopPollInterval;
    if (FOptions.StopRequested())
        Fail(ECANCELED, "Listing stopped");
}

void TSmbHelperLink::WaitFor(short events, steady_clock::time_point deadline) {
    const auto now = steady_clock::now();
    CheckStop(now);
    if (now >= deadline)
        Fail(ETIMEDOUT, "The SMB helper sent nothing for " + DurationText(FOptions.Timeout));
    // The cast rounds down, so 1 ms is added to keep poll from waking just short of the deadline.
    // For example, 120.6 ms left gives 121. The cap at 200 makes the stop check come round again.
    auto wait = std::min(std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1), kStopPollInterval);
    pollfd entry{FHelper.Socket(), events, 0};
    ::poll(&entry, 1, static_cast<int>(wait.count()));
}

void TSmbHelperLink::CheckNothingUnasked() {
    // Leftover buffered bytes are checked first. The peek then looks for bytes still in the
    // socket; a zero-length peek or a reset means the helper closed its end.
    if (HasPendingData())
        FailMalformed("data after the end of an answer");
    char byte = 0;
    const ssize_t count = ::recv(FHelper.Socket(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (count > 0)
        FailMalformed("data nobody asked for");
    if (count == 0 || (count < 0 && IsEndOfHelper(errno)))
        FailEnded();
}

void TSmbHelperLink::Send(const std::string& frames) {
    EnsureAlive();
    CheckNothingUnasked();
    const auto deadline = steady_clock::now() + FOptions.Timeout;
    std::size_t done = 0;
    while (done < frames.size()) {
        CheckStop(steady_clock::now());
        const ssize_t count =
            ::send(FHelper.Socket(), frames.data() + done, frames.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLOUT, deadline);
        } else if (IsEndOfHelper(errno)) {
            FailEnded();
        } else if (errno != EINTR) {
            const int error = errno;
            Fail(error, "Cannot write to the SMB helper: " + SysErrorMessage(error));
        }
    }
}

bool TSmbHelperLink::TryExtract(TSmbFrame& frame) {
    smbwire::TFrameHeader header;
    if (!smbwire::ReadFrameHeader(std::string_view(FBuffer.get() + FBegin, FEnd - FBegin), header))
        return false;
    // Rejecting larger sizes keeps every accepted frame within kBufferSize, so a compacted buffer
    // always has room for the rest of the frame.
    if (header.PayloadSize > smbwire::kMaxFramePayload)
        FailMalformed("announced frame length " + std::to_string(header.PayloadSize) + " above the limit");
    const std::size_t size = smbwire::kFrameHeaderSize + header.PayloadSize;
    if (FEnd - FBegin < size)
        return false;
    frame.Kind = header.Kind;
    frame.Payload = std::string_view(FBuffer.get() + FBegin + smbwire::kFrameHeaderSize, header.PayloadSize);
    FBegin += size;
    if (FBegin == FEnd)
        FBegin = FEnd = 0;  // the payload stays where it is until the next read
    return true;
}

void TSmbHelperLink::ReceiveMore(steady_clock::time_point deadline) {
    // Moving the unread tail to the front overwrites the last frame's payload, which is why a
    // TSmbFrame payload lasts only until the next Receive.
    if (FBegin > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    for (;;) {
        CheckStop(steady_clock::now());
        const ssize_t count = ::recv(FHelper.Socket(), FBuffer.get() + FEnd, kBufferSize - FEnd, MSG_DONTWAIT);
        if (count > 0) {
            FEnd += static_cast<std::size_t>(count);
            return;
        }
        // A zero read or a reset means the helper closed its end.
        if (count == 0 || IsEndOfHelper(errno))
            FailEnded();
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLIN, deadline);
        } else if (errno != EINTR) {
            const int error = errno;
            Fail(error, "Cannot read from the SMB helper: " + SysErrorMessage(error));
        }
    }
}

TSmbFrame TSmbHelperLink::Receive() {
    EnsureAlive();
    // Each frame must come whole within the time-out: a helper that dribbles a byte
    // now and then counts as hung.
    const auto deadline = steady_clock::now() + FOptions.Timeout;
    TSmbFrame frame;
    while (!TryExtract(frame))
        ReceiveMore(deadline);
    return frame;
}

}  // namespace findlark::indexer
