/*
 * Exercises CallControlPipe against a fake service listening on the control socket: one request
 * message goes out and one answer message comes back. Every failure surfaces as an exception whose
 * text the tests compare exactly. Each test gets a fresh temporary directory as FINDLARK_ROOT.
 * TFakeControlServer serves a single connection on its own thread and records the request under a
 * mutex, so the test thread can read it after the call returns.
 */
#include "shared/controlclient/control_transport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace findlark {
namespace {

using namespace std::chrono_literals;

constexpr auto kTestTimeout = 5s;

// A control socket for one connection: takes one message and lets the handler answer
// (or not); the connection stays open until the server is destroyed.
class TFakeControlServer {
public:
    using THandler = std::function<void(TSocket& connection, const TBytes& request)>;

    // The listener exists before the thread starts, so a client connecting right after
    // construction finds the socket. FThread is declared last, so every member Run uses is
    // initialised before it runs.
    explicit TFakeControlServer(THandler handler)
        : FListener(ListenUnix(ControlSocketPath(), SOCK_SEQPACKET, 0660, "")),
          FHandler(std::move(handler)),
          FThread([this] { Run(); }) {}
    // Signalling the wakeup ends either wait in Run, so destruction never blocks on a client that
    // never connected.
    ~TFakeControlServer() {
        FWakeup.Signal();
        FThread.join();
    }
    TFakeControlServer(const TFakeControlServer&) = delete;
    TFakeControlServer& operator=(const TFakeControlServer&) = delete;

    TBytes Request() const {
        const std::lock_guard lock(FMutex);
        return FRequest;
    }

private:
    void Run() {
        pollfd waits[2] = {{FWakeup.Descriptor(), POLLIN, 0}, {FListener.Descriptor(), POLLIN, 0}};
        ::poll(waits, 2, -1);
        // Woken before any client connected, so there is nothing to serve.
        if (waits[0].revents != 0) return;
        TSocket connection = Accept(FListener);
        if (!connection.Valid()) return;
        const TBytes request = connection.ReceiveMessage(65536, kTestTimeout);
        {
            const std::lock_guard lock(FMutex);
            FRequest = request;
        }
        // After the handler, Run waits on the wakeup alone, which keeps the connection open until
        // destruction. A handler that sends nothing therefore leaves the client waiting for its
        // time-out.
        FHandler(connection, request);
        ::poll(waits, 1, -1);
    }

    TSocket FListener;
    THandler FHandler;
    TWakeup FWakeup;
    mutable std::mutex FMutex;
    TBytes FRequest;
    std::thread FThread;
};

class ControlTransport : public ::testing::Test {
protected:
    // Returns the exception text, or "nothing raised" when the call returns normally.
    static std::string FailureOf(std::string_view request, std::chrono::milliseconds timeout = kTestTimeout) {
        try {
            CallControlPipe(request, timeout);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "nothing raised";
    }

    testsupport::TTempDir FRoot;
    // Declared after FRoot, so the directory exists before the variable points at it and outlives
    // the variable.
    testsupport::TScopedEnvironment FEnvironment{"FINDLARK_ROOT", FRoot.Path().string()};
};

TEST_F(ControlTransport, OneMessageOutOneMessageBack) {
    const std::string answer = "<?xml version=\"1.0\"?><answer><status>OK</status></answer>";
    TFakeControlServer server([&answer](TSocket& connection, const TBytes&) {
        connection.SendMessage(TBytes(answer.begin(), answer.end()), kTestTimeout);
    });
    const std::string request = "<request><command>startcrawl</command></request>";
    EXPECT_EQ(CallControlPipe(request, kTestTimeout), answer);
    EXPECT_EQ(server.Request(), TBytes(request.begin(), request.end()));
}

// 65535 bytes is the largest size accepted in each direction; one byte more is refused, as the
// tests below show.
TEST_F(ControlTransport, TheLargestMessagesPassInBothDirections) {
    TFakeControlServer server([](TSocket& connection, const TBytes&) {
        connection.SendMessage(TBytes(65535, 'a'), kTestTimeout);
    });
    EXPECT_EQ(CallControlPipe(std::string(65535, 'r'), kTestTimeout).size(), 65535u);
    EXPECT_EQ(server.Request().size(), 65535u);
}

TEST_F(ControlTransport, RequestSizeIsCheckedBeforeConnecting) {
    // Nothing listens: a refused request never gets as far as connecting.
    EXPECT_EQ(FailureOf(std::string(65536, 'r')), "Too long request");
    // An empty request is also refused before connecting. A valid request with no listener fails
    // at connect, with the system error text appended.
    EXPECT_EQ(FailureOf(""), "Empty request");
    EXPECT_EQ(FailureOf("<request/>"),
              "Cannot connect to the service at " + ControlSocketPath() + ": No such file or directory");
}

TEST_F(ControlTransport, AServiceThatMisbehavesGivesAClearError) {
    struct TCase {
        const char* Name;
        TFakeControlServer::THandler Handler;
        std::string Message;
    };
    // Each case uses a 200 ms time-out so the silent service fails quickly. The server is rebuilt
    // for each case, and its destructor releases the connection it held.
    const std::vector<TCase> cases{
        {"silent", [](TSocket&, const TBytes&) {}, "No answer from the service within 200 ms"},
        {"closes", [](TSocket& connection, const TBytes&) { connection.Close(); },
         "The service closed the connection without an answer"},
        {"too long",
         [](TSocket& connection, const TBytes&) { connection.SendMessage(TBytes(65536, 'a'), kTestTimeout); },
         "The service's answer is longer than 65535 bytes"},
    };
    for (const TCase& c : cases) {
        TFakeControlServer server(c.Handler);
        EXPECT_EQ(FailureOf("<request/>", 200ms), c.Message) << c.Name;
    }
}

}  // namespace
}  // namespace findlark
