#pragma once
// The helper's end of the socket: blocking reads of whole request frames and writes
// of whole buffers.

#include <string>

#include "indexer/smb/smb_wire.h"

namespace findlark::indexer {

class TSmbHelperChannel {
public:
    // Takes the descriptor over (closes it on destruction) and makes it blocking.
    explicit TSmbHelperChannel(int socket) noexcept;
    ~TSmbHelperChannel();
    TSmbHelperChannel(const TSmbHelperChannel&) = delete;
    TSmbHelperChannel& operator=(const TSmbHelperChannel&) = delete;

    // The next frame; false at a clean end of the stream (the session closed its
    // end between frames). Raises smbwire::EWireError for a broken or cut frame and
    // for a read error.
    bool Receive(smbwire::TFrameKind& kind, std::string& payload);
    // Writes all bytes; false when the session is gone.
    bool Send(const std::string& data) noexcept;
    // Whether a request is waiting to be read.
    bool Pending() const noexcept;

private:
    bool ReadExactly(char* buffer, std::size_t size, bool endAllowed);
    int FSocket;
};

}  // namespace findlark::indexer
