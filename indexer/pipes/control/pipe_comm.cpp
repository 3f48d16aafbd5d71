/*
 * Serves the control socket: a thread accepts one client at a time on a Unix sequenced-packet
 * socket, reads one message and sends back one answer. The answer is the XML from RunCommand, or a
 * status answer for a malformed request or an unknown command. A listen failure in the constructor
 * is kept and raised only when DoExecute starts. The loop ends on the shutdown message, which
 * SendShutdown can send from another thread, or on the wakeup that TerminatedSet signals. Every
 * request uses one connection and transaction held for the thread's life.
 */
#include "indexer/pipes/control/pipe_comm.h"

#include <pugixml.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "indexer/database/database.h"
#include "indexer/database/transaction.h"
#include "indexer/core/globals.h"
#include "indexer/logging/log.h"
#include "indexer/pipes/control/commands.h"
#include "indexer/storage/connection.h"
#include "platform/errors.h"
#include "platform/ipc/pipe_names.h"

namespace findlark::indexer {
namespace {

// Limit for a received message, and the largest answer that is sent unchanged.
constexpr std::size_t kMessageLimit = 65535;
constexpr auto kTimeout = std::chrono::milliseconds(120000);
constexpr char16_t kShutdown[] = u"#SHUTDOWN#";
// Ten UTF-16 code units of two bytes each.
constexpr std::size_t kShutdownBytes = 20;

TBytes ShutdownMessage() {
    // The ten code units are written low byte first, and the rest of the kMessageLimit bytes stay
    // zero.
    TBytes message(kMessageLimit, 0);
    for (std::size_t i = 0; i < 10; ++i) {
        message[2 * i] = static_cast<std::uint8_t>(kShutdown[i] & 0xFF);
        message[2 * i + 1] = static_cast<std::uint8_t>(kShutdown[i] >> 8);
    }
    return message;
}

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

}  // namespace

bool IsShutdownMessage(const TBytes& message) {
    const TBytes expected = ShutdownMessage();
    // Only the first 20 bytes are compared, so any message of at least 20 bytes that starts with
    // them counts.
    return message.size() >= kShutdownBytes && std::equal(expected.begin(), expected.begin() + kShutdownBytes,
                                                           message.begin());
}

TPipeComm::TPipeComm() {
    try {
        // The socket is created with mode 0660 and kControlSocketGroup; the exception's text is
        // kept in FListenError and raised later.
        FPipe = ListenUnix(ControlSocketPath(), SOCK_SEQPACKET, 0660, kControlSocketGroup);
    } catch (const std::exception& error) {
        FListenError = std::string("Unable to create a named pipe: ") + error.what();
    }
}

void TPipeComm::TerminatedSet() { FWakeup.Signal(); }

void TPipeComm::SendShutdown() {
    // With the thread finished there is no server to connect to.
    if (Finished()) return;
    TSocket client = ConnectUnix(ControlSocketPath(), SOCK_SEQPACKET, kTimeout);
    client.SendMessage(ShutdownMessage(), kTimeout);
    // Waiting for the echoed reply makes this return only after the server has read the message
    // and called Terminate.
    client.ReceiveMessage(kMessageLimit, kTimeout);
}

void TPipeComm::DoExecute() {
    if (!FListenError.empty()) throw Exception(FListenError);
    db::TDatabase database(ConnectionParams(GlobalDBConnection));
    db::TTransaction transaction(database);
    while (!Terminated()) {
        pollfd waits[2] = {{FPipe.Descriptor(), POLLIN, 0}, {FWakeup.Descriptor(), POLLIN, 0}};
        // An infinite wait; on an error or interruption the loop goes back and checks Terminated.
        if (::poll(waits, 2, -1) <= 0) continue;
        // The wakeup is checked first, so a stop request wins over a client waiting to connect.
        if (waits[1].revents != 0) break;
        TSocket client = Accept(FPipe);
        if (!client.Valid()) continue;
        try {
            TBytes request;
            try {
                request = client.ReceiveMessage(kMessageLimit, kTimeout);
            } catch (const std::exception&) {
                throw Exception("Cannot read from pipe #2");
            }
            // An empty message is reported as a read failure.
            if (request.empty()) throw Exception("Cannot read from pipe #1");
            if (IsShutdownMessage(request)) {
                Terminate();
                // The request is echoed back as the acknowledgement SendShutdown waits for.
                client.SendMessage(request, kTimeout);
                break;
            }
            std::string answer;
            pugi::xml_document document;
            const pugi::xml_parse_result parsed = document.load_buffer(request.data(), request.size());
            const pugi::xml_node root = document.document_element();
            // Unparsable text or no root gives "#2"; a root without a command child gives "#1".
            if (!parsed || !root) {
                answer = StatusAnswer("Malformed request #2");
            } else if (!root.child("command")) {
                answer = StatusAnswer("Malformed request #1");
            } else if (!RunCommand(root.child("command").text().get(), document, transaction, answer)) {
                answer = StatusAnswer("Unknown command");
            }
            // Any answer longer than 65535 bytes is replaced by a short status answer.
            if (answer.size() >= kMessageLimit + 1) {
                WriteLogMessage(GetThreadName(), "Communication error #1: too long reply", TLogMsgLevel::mlError);
                answer = StatusAnswer("Too long reply");
            }
            try {
                client.SendMessage(Bytes(answer), kTimeout);
            } catch (const std::exception&) {
                throw Exception("Cannot write to pipe #2");
            }
        } catch (const std::exception& error) {
            // A failure with one client is logged, and the loop goes on to the next client.
            WriteLogMessage(GetThreadName(), std::string("Communication error #2: ") + error.what(),
                            TLogMsgLevel::mlError);
        }
    }
    // The socket file is unlinked after closing, because binding to a path that still exists
    // fails.
    FPipe.Close();
    ::unlink(ControlSocketPath().c_str());
}

}  // namespace findlark::indexer
