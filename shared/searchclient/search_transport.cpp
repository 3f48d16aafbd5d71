/*
 * Sends one request to the first reachable server and returns its raw reply body. SendRequest
 * walks the server list, and each name that fails to parse or connect only records the failure and
 * moves on to the next one. Once a connection exists, Exchange settles the outcome: it writes the
 * length-prefixed request, reads and bounds the 4-byte reply length, then lets ReceiveBody collect
 * the body through ReceiveUpTo. Exchange turns OS errors into ESearchReplyError, so a broken
 * exchange ends the call instead of trying the next server.
 */
#include "shared/searchclient/search_transport.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/errors.h"
#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "shared/searchclient/search_errors.h"
#include "shared/searchclient/server_address.h"
#include "shared/valuestream/reply_body.h"

namespace findlark {
namespace {

// Upper bound for one receive step, so the body grows by at most this much before the data is
// actually there.
constexpr std::size_t kReadPiece = 65536;

TSocket Connect(const TServerAddress& address, std::chrono::milliseconds timeout) {
    if (address.Local) return ConnectUnix(SearchSocketPath(), SOCK_STREAM, timeout);
    return ConnectTcp(address.Host, address.Port, timeout);
}

// Fills the buffer; fewer bytes only when the peer closes first.
std::size_t ReceiveUpTo(TSocket& socket, std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t received = socket.ReceiveSome(data + done, size - done, timeout);
        // A zero-byte receive is taken as the peer closing; the short count goes back to the
        // caller, which decides what the shortfall means.
        if (received == 0) break;
        done += received;
    }
    return done;
}

TBytes ReceiveBody(TSocket& socket, std::uint32_t length, const std::string& where, std::chrono::milliseconds timeout) {
    TBytes body;
    // Grows with what arrives, not with what was announced.
    body.reserve(std::min<std::size_t>(length, std::size_t{1} << 20));
    while (body.size() < length) {
        const std::size_t old = body.size();
        const std::size_t piece = std::min<std::size_t>(length - old, kReadPiece);
        body.resize(old + piece);
        const std::size_t received = ReceiveUpTo(socket, body.data() + old, piece, timeout);
        // The vector is trimmed back to what arrived, so body.size() always counts received bytes.
        // For a 100000-byte body, the pieces are 65536 and then 34464.
        body.resize(old + received);
        if (received < piece) {
            throw ESearchReplyError(where + ": the connection closed after " + std::to_string(body.size()) + " of " +
                                    std::to_string(length) + " reply bytes");
        }
    }
    return body;
}

TBytes Exchange(TSocket& socket, const std::string& where, std::string_view request, std::chrono::milliseconds timeout) {
    try {
        // The cast cannot truncate because SendRequest refuses requests longer than
        // kMaxSearchRequestBytes before calling this. Prefix and document go out in a single
        // SendAll.
        const auto prefix = EncodeLengthPrefix(static_cast<std::uint32_t>(request.size()));
        TBytes message(prefix.begin(), prefix.end());
        message.insert(message.end(), request.begin(), request.end());
        socket.SendAll(message.data(), message.size(), timeout);

        std::array<std::uint8_t, 4> lengthBytes{};
        const std::size_t got = ReceiveUpTo(socket, lengthBytes.data(), lengthBytes.size(), timeout);
        if (got == 0) throw ESearchReplyError(where + ": the server closed the connection without a reply");
        // A connection that closes before any byte arrives and one that closes partway through the
        // length get separate messages.
        if (got < lengthBytes.size()) throw ESearchReplyError(where + ": the connection closed inside the reply length");
        const std::uint32_t length = DecodeLengthPrefix(lengthBytes);
        if (length == 0) throw ESearchReplyError(where + ": the server sent an empty reply");
        // Checked before ReceiveBody allocates anything for the body.
        if (length > kMaxSearchReplyBytes) {
            throw ESearchReplyError(where + ": the server announced a reply of " + std::to_string(length) +
                                    " bytes, more than the " + std::to_string(kMaxSearchReplyBytes) + " accepted");
        }
        return ReceiveBody(socket, length, where, timeout);
    } catch (const EOSError& error) {
        if (error.Code() == ETIMEDOUT) {
            throw ESearchReplyError(where + ": no answer within " + TimeoutText(timeout));
        }
        throw ESearchReplyError(where + ": " + error.Reason());
    }
}

}  // namespace

TBytes SendRequest(const std::vector<std::string>& servers, std::string_view request, std::chrono::milliseconds timeout) {
    // Both checks run before any server is contacted.
    if (request.size() > kMaxSearchRequestBytes) throw Exception("Too long request");
    if (request.empty()) throw Exception("Empty request");
    // Stays as the message when the list is empty.
    std::string lastFailure = "no server name given";
    for (const std::string& name : servers) {
        TServerAddress address;
        try {
            address = ParseServerName(name);
        } catch (const EConvertError& error) {
            lastFailure = error.what();
            continue;
        }
        const std::string where = address.Describe();
        TSocket socket;
        try {
            socket = Connect(address, timeout);
        } catch (const EOSError& error) {
            lastFailure = "Cannot reach " + where + ": " + error.Reason();
            continue;
        }
        // Exchange errors are not caught here, so a server that was reached but failed ends the
        // call without trying the rest.
        TBytes body = Exchange(socket, where, request, timeout);
        // An error body counts as a reply from a reached server, so no later server is tried
        // either.
        if (IsErrorReply(body)) throw ESearchServerError(ErrorReplyText(body));
        return body;
    }
    throw ESearchConnectError(lastFailure);
}

}  // namespace findlark
