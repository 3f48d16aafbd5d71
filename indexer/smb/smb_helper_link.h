#pragma once
// The session's end of the socket to its helper: whole frames out and in, with the
// inactivity time-out and the stop poll applied while waiting. Whatever goes wrong
// with the helper kills it and fails the link for good.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/smb/smb_helper_process.h"
#include "indexer/smb/smb_session.h"
#include "indexer/smb/smb_wire.h"

namespace findlark::indexer {

struct TSmbFrame {
    smbwire::TFrameKind Kind = smbwire::TFrameKind::fkEnd;
    std::string_view Payload;  // valid until the next Receive
};

class TSmbHelperLink {
public:
    // Starts the helper program. Raises ESmbError when it cannot be started.
    TSmbHelperLink(const std::string& program, const TSmbOptions& options);
    ~TSmbHelperLink() = default;
    TSmbHelperLink(const TSmbHelperLink&) = delete;
    TSmbHelperLink& operator=(const TSmbHelperLink&) = delete;

    bool Alive() const noexcept { return !FFailure; }
    // Raises the failure that ended the link, if there was one.
    void EnsureAlive() const;

    // Sends whole frames. Before a request, anything the helper sent unasked is a
    // protocol violation.
    void Send(const std::string& frames);
    // The next whole frame of the helper.
    TSmbFrame Receive();
    // Whether the helper sent more than has been received as frames.
    bool HasPendingData() const noexcept { return FEnd != FBegin; }

    // Kills the helper and raises ESmbError; every later call raises it again.
    [[noreturn]] void Fail(int code, const std::string& message);
    [[noreturn]] void FailMalformed(const std::string& detail);

private:
    void CheckStop(std::chrono::steady_clock::time_point now);
    void CheckNothingUnasked();
    void WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    bool TryExtract(TSmbFrame& frame);
    void ReceiveMore(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void FailEnded();

    TSmbOptions FOptions;
    TSmbHelperProcess FHelper;
    std::unique_ptr<char[]> FBuffer;  // one whole frame fits
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
    std::chrono::steady_clock::time_point FNextStopCheck;
    std::optional<ESmbError> FFailure;
};

}  // namespace findlark::indexer
