/*
 * Performs one blocking exchange over the service's Unix SOCK_SEQPACKET socket. It checks the
 * request's size, connects within the time-out, sends one message and receives one bounded
 * message. OS errors are turned into an EControlPipeError with a readable message.
 */
#include "shared/controlclient/control_transport.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/bytes.h"
#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"

namespace findlark {
namespace {

}  // namespace

std::string CallControlPipe(std::string_view request, std::chrono::milliseconds timeout) {
    // The length check comes first, so an oversized request is refused before the empty check and
    // before any connection.
    if (request.size() > kMaxControlMessageBytes) throw Exception("Too long request");
    if (request.empty()) throw Exception("Empty request");
    const std::string path = ControlSocketPath();
    TSocket socket;
    try {
        socket = ConnectUnix(path, SOCK_SEQPACKET, timeout);
    } catch (const EOSError& error) {
        // The message names the socket path, so a wrong path shows up in the error.
        throw EControlPipeError("Cannot connect to the service at " + path + ": " + error.Reason());
    }
    try {
        socket.SendMessage(TBytes(request.begin(), request.end()), timeout);
        const TBytes answer = socket.ReceiveMessage(kMaxControlMessageBytes, timeout);
        // An empty message means the service closed without sending anything.
        if (answer.empty()) throw EControlPipeError("The service closed the connection without an answer");
        return std::string(answer.begin(), answer.end());
    } catch (const EOSError& error) {
        // ETIMEDOUT and EMSGSIZE get their own texts; any other OS error keeps its reason after a
        // general prefix.
        if (error.Code() == ETIMEDOUT) throw EControlPipeError("No answer from the service within " + TimeoutText(timeout));
        if (error.Code() == EMSGSIZE) {
            throw EControlPipeError("The service's answer is longer than " + std::to_string(kMaxControlMessageBytes) +
                                    " bytes");
        }
        throw EControlPipeError("Exchange with the service failed: " + error.Reason());
    }
}

}  // namespace findlark
