/*
 * Serves one search-pipe connection from start to end. It reads a four-byte length prefix and then
 * that many request bytes. It dispatches the request inside a unit of work on a database
 * connection of its own, and answers with a length-prefixed reply or error reply.
 */
#include "indexer/pipes/search/process_request.h"

#include <array>

#include "indexer/core/globals.h"
#include "indexer/database/database.h"
#include "indexer/database/transaction.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/pipes/search/active_requests.h"
#include "indexer/pipes/search/dispatch.h"
#include "indexer/storage/connection.h"
#include "shared/valuestream/reply_body.h"

namespace findlark::indexer {

TProcessRequest::TProcessRequest(TSocket pipe) : FPipe(std::move(pipe)) {}

void TProcessRequest::SendReply(const TBytes& body) {
    const auto length = EncodeLengthPrefix(static_cast<std::uint32_t>(body.size()));
    FPipe.SendAll(length.data(), length.size(), kPipeTimeout);
    FPipe.SendAll(body.data(), body.size(), kPipeTimeout);
}

void TProcessRequest::DoExecute() {
    // Gives back the count the listener raised, on every way out of DoExecute, exceptions
    // included.
    struct TCountedOut {
        ~TCountedOut() { --ActiveConnections; }
    } countedOut;
    // Registered for the whole run, so that a service stop can shut the socket down and end the
    // waits below.
    const TActiveRequest registered(FPipe.Descriptor());

    std::array<std::uint8_t, 4> length{};
    FPipe.ReceiveExact(length.data(), length.size(), kPipeTimeout);
    const std::uint32_t size = DecodeLengthPrefix(length);
    // A zero length ends the connection without a reply.
    if (size == 0) return;
    // An oversize announcement gets an error reply, and its bytes are never read.
    if (size > kMaxSearchRequestBytes) {
        SendReply(MakeErrorReply("Too long request"));
        return;
    }
    TBytes request(size);
    try {
        // The whole announced request, which may come in pieces; a client that does
        // not send it in time is given up without a reply.
        FPipe.ReceiveExact(request.data(), request.size(), kPipeTimeout);
    } catch (const EOSError&) {
        return;
    }

    // Set just before sending, so the handler can tell whether a reply already went out and must
    // not send a second one.
    bool sent = false;
    try {
        db::TDatabase database(ConnectionParams(GlobalDBConnection));
        db::TTransaction transaction(database);
        db::RunUnitOfWork(transaction, [&] {
            TBytes reply;
            // A request without a root element ends the unit of work with nothing sent.
            if (!DispatchRequest(request, reply, transaction)) return;
            sent = true;
            SendReply(reply);
        });
    } catch (const std::exception& error) {
        if (sent) throw;  // the reply went out whole; only its commit failed
        // Any failure before the reply left, in connecting, dispatching or querying, becomes an
        // error reply with the exception text.
        SendReply(MakeErrorReply(error.what()));
    }
}

}  // namespace findlark::indexer
