/*
 * Serves the helper's side of the socket pair with blocking reads and writes. The constructor
 * clears O_NONBLOCK so recv and send wait instead of failing with EAGAIN. Receive reads a
 * fixed-size header, then exactly the payload it announces. ReadExactly is the shared loop: it
 * retries after EINTR and tells a clean end of stream from a cut frame.
 */
#include "indexer/smb/smb_helper_channel.h"

#include <poll.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace findlark::indexer {

TSmbHelperChannel::TSmbHelperChannel(int socket) noexcept : FSocket(socket) {
    // If F_GETFL fails the descriptor is left as it is, and F_SETFL is only called when the flag
    // is actually set.
    const int flags = ::fcntl(FSocket, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0)
        ::fcntl(FSocket, F_SETFL, flags & ~O_NONBLOCK);
}

TSmbHelperChannel::~TSmbHelperChannel() { ::close(FSocket); }

bool TSmbHelperChannel::ReadExactly(char* buffer, std::size_t size, bool endAllowed) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::recv(FSocket, buffer + done, size - done, 0);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count == 0 || errno == ECONNRESET) {
            if (done == 0 && endAllowed)
                return false;
            throw smbwire::EWireError("request cut short");
        } else if (errno != EINTR) {
            throw smbwire::EWireError("cannot read a request");
        }
    }
    return true;
}

bool TSmbHelperChannel::Receive(smbwire::TFrameKind& kind, std::string& payload) {
    char header[smbwire::kFrameHeaderSize];
    if (!ReadExactly(header, sizeof header, true))
        return false;
    smbwire::TFrameHeader parsed;
    smbwire::ReadFrameHeader(std::string_view(header, sizeof header), parsed);
    // The announced size is checked before resize, so a garbled header cannot make the payload
    // buffer huge.
    if (parsed.PayloadSize > smbwire::kMaxFramePayload)
        throw smbwire::EWireError("request too large");
    kind = parsed.Kind;
    payload.resize(parsed.PayloadSize);
    ReadExactly(payload.data(), payload.size(), false);
    return true;
}

bool TSmbHelperChannel::Pending() const noexcept {
    pollfd wait{FSocket, POLLIN, 0};
    return ::poll(&wait, 1, 0) > 0;
}

bool TSmbHelperChannel::Send(const std::string& data) noexcept {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = ::send(FSocket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace findlark::indexer
