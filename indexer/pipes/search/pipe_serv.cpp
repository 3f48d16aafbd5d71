#include "indexer/pipes/search/pipe_serv.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "indexer/core/globals.h"
#include "indexer/logging/log.h"
#include "indexer/pipes/search/process_request.h"
#include "platform/ipc/pipe_names.h"
#include "shared/valuestream/reply_body.h"

namespace findlark::indexer {
namespace {

// A refused client gets a short chance to take the overload reply: the listener
// must not wait on it.
constexpr auto kOverloadReplyTimeout = std::chrono::milliseconds(2000);

}  // namespace

TPipeServ::TPipeServ() {
    try {
        FListeners.push_back(ListenUnix(SearchSocketPath(), SOCK_STREAM, 0666, ""));
        for (TSocket& socket : ListenTcp(SearchPort())) FListeners.push_back(std::move(socket));
    } catch (const std::exception& error) {
        FListeners.clear();
        FListenError = std::string("Unable to create a named pipe: ") + error.what();
    }
}

void TPipeServ::TerminatedSet() { FWakeup.Signal(); }

void TPipeServ::DoExecute() {
    if (!FListenError.empty()) throw Exception(FListenError);
    std::vector<pollfd> waits;
    for (const TSocket& listener : FListeners) waits.push_back({listener.Descriptor(), POLLIN, 0});
    waits.push_back({FWakeup.Descriptor(), POLLIN, 0});

    while (!Terminated()) {
        if (::poll(waits.data(), waits.size(), -1) < 0) continue;
        if (waits.back().revents != 0) break;
        for (std::size_t i = 0; i < FListeners.size(); ++i) {
            if (waits[i].revents == 0) continue;
            TSocket connection = Accept(FListeners[i]);
            if (connection.Valid()) Serve(std::move(connection));
        }
    }
    FListeners.clear();
    ::unlink(SearchSocketPath().c_str());
}

void TPipeServ::Serve(TSocket connection) {
    const std::int32_t active = ActiveConnections.load();
    if (active >= kMaxActiveConnections) {
        try {
            const TBytes reply = MakeErrorReply("Service overloaded");
            const auto length = EncodeLengthPrefix(static_cast<std::uint32_t>(reply.size()));
            connection.SendAll(length.data(), length.size(), kOverloadReplyTimeout);
            connection.SendAll(reply.data(), reply.size(), kOverloadReplyTimeout);
        } catch (const std::exception&) {
            // The client went away; it was refused all the same.
        }
        WriteLogMessage(GetThreadName(), "Service overloaded at " + std::to_string(active) + " active connections",
                        TLogMsgLevel::mlWarning);
        return;
    }
    // Counted before the thread runs, so that the overload test and the wait at
    // service stop see every accepted connection.
    ++ActiveConnections;
    try {
        StartFreeThread<TProcessRequest>(std::move(connection));
    } catch (...) {
        --ActiveConnections;
        throw;
    }
}

}  // namespace findlark::indexer
