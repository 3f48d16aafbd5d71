/*
 * Exercises the search transport against fake servers on the local socket and on loopback TCP
 * ports. Each TFakeSearchServer runs on its own thread: it accepts one connection, reads one
 * length-prefixed request and hands the connection to a test's handler. The handler decides
 * whether the client sees a reply, a partial reply, a close or silence. The fixture points
 * FINDLARK_ROOT at a fresh directory for each test. Tests then call SendRequest with lists of
 * server names and compare the returned bytes, the request the server stored, or the error raised.
 */
#include "shared/searchclient/search_transport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "shared/searchclient/search_errors.h"
#include "shared/valuestream/reply_body.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace findlark {
namespace {

using namespace std::chrono_literals;

// Bounds every blocking send and receive in the helpers and the fake server. It is also the
// SendRequest timeout in most tests; the misbehaviour tests pass 300 ms instead.
constexpr auto kTestTimeout = 5s;

void SendBytes(TSocket& connection, const TBytes& bytes) { connection.SendAll(bytes.data(), bytes.size(), kTestTimeout); }

// Sends the 4-byte prefix on its own, so a handler can announce a length and then send fewer bytes
// than it promises.
void SendLength(TSocket& connection, std::uint32_t length) {
    const auto prefix = EncodeLengthPrefix(length);
    connection.SendAll(prefix.data(), prefix.size(), kTestTimeout);
}

// A search server for one connection: reads the framed request, lets the handler
// answer (or not), and keeps the connection open until it is destroyed, so that a
// handler that sends nothing is a server gone silent.
class TFakeSearchServer {
public:
    using THandler = std::function<void(TSocket& connection)>;

    // FThread is the last member, so the listeners, handler, wakeup and mutex are all built before
    // Run starts on the new thread.
    TFakeSearchServer(std::vector<TSocket> listeners, THandler handler)
        : FListeners(std::move(listeners)), FHandler(std::move(handler)), FThread([this] { Run(); }) {}
    // Signalling the wakeup ends whichever poll Run is blocked in, the one in AcceptOne or the one
    // after the handler, so join returns even when no client ever connected.
    ~TFakeSearchServer() {
        FWakeup.Signal();
        FThread.join();
    }
    TFakeSearchServer(const TFakeSearchServer&) = delete;
    TFakeSearchServer& operator=(const TFakeSearchServer&) = delete;

    // Empty until a request has been read, so tests use an empty value to show that the client
    // never reached this server.
    std::string Request() const {
        const std::lock_guard lock(FMutex);
        return FRequest;
    }
    // The message of any exception Run caught, for example a receive that ran past kTestTimeout;
    // it stays empty when the exchange went through.
    std::string Failure() const {
        const std::lock_guard lock(FMutex);
        return FFailure;
    }

private:
    void Run() {
        try {
            TSocket connection = AcceptOne();
            if (!connection.Valid()) return;
            std::array<std::uint8_t, 4> prefix{};
            // The request is read exactly as framed: 4 length bytes decoded little-endian, then
            // that many bytes. A client that sends less fails here and the error lands in
            // FFailure.
            connection.ReceiveExact(prefix.data(), prefix.size(), kTestTimeout);
            std::string request(DecodeLengthPrefix(prefix), '\0');
            connection.ReceiveExact(request.data(), request.size(), kTestTimeout);
            {
                const std::lock_guard lock(FMutex);
                FRequest = request;
            }
            // The lock is released before the handler runs, so a slow handler never blocks Request
            // or Failure.
            FHandler(connection);
            // Returning here would end connection's lifetime. Waiting on the wakeup keeps it open
            // until the destructor, so a handler that sends nothing looks like silence rather than
            // a close.
            pollfd wait{FWakeup.Descriptor(), POLLIN, 0};
            ::poll(&wait, 1, -1);
        } catch (const std::exception& error) {
            const std::lock_guard lock(FMutex);
            FFailure = error.what();
        }
    }

    // The first connection on any listener; invalid when stopped first.
    TSocket AcceptOne() {
        // Slot 0 is always the wakeup, so the listener at waits[i] is FListeners[i - 1].
        std::vector<pollfd> waits{{FWakeup.Descriptor(), POLLIN, 0}};
        for (const TSocket& listener : FListeners) waits.push_back({listener.Descriptor(), POLLIN, 0});
        for (;;) {
            ::poll(waits.data(), waits.size(), -1);
            // A stop signal wins over any connection that is pending in the same poll round.
            if (waits[0].revents != 0) return TSocket();
            for (std::size_t i = 1; i < waits.size(); ++i) {
                if (waits[i].revents == 0) continue;
                TSocket connection = Accept(FListeners[i - 1]);
                // An accept that yields no valid socket is skipped, and polling resumes.
                if (connection.Valid()) return connection;
            }
        }
    }

    std::vector<TSocket> FListeners;
    THandler FHandler;
    TWakeup FWakeup;
    mutable std::mutex FMutex;
    std::string FRequest;
    std::string FFailure;
    std::thread FThread;
};

class SearchTransport : public ::testing::Test {
protected:
    // Listens on SearchSocketPath(), the path that the local names "." and "\\." connect to, with
    // mode 0666.
    std::vector<TSocket> LocalListener() {
        std::vector<TSocket> listeners;
        listeners.push_back(ListenUnix(SearchSocketPath(), SOCK_STREAM, 0666, ""));
        return listeners;
    }

    // Listeners on a free loopback port, whose name goes to Name.
    std::vector<TSocket> TcpListener(std::string& name) {
        std::vector<TSocket> listeners = ListenTcp(0);
        name = "127.0.0.1:" + std::to_string(LocalPort(listeners.front()));
        return listeners;
    }

    // A loopback port nobody listens on.
    static std::string ClosedPortName() {
        // The listeners are destroyed on return, so the name points at a port that nobody listens
        // on, and a connect to it is refused.
        std::vector<TSocket> listeners = ListenTcp(0);
        return "127.0.0.1:" + std::to_string(LocalPort(listeners.front()));
    }

    // The message of the error SendRequest raises, checked to be of the type.
    template <class TError>
    static std::string FailureOf(const std::vector<std::string>& servers, std::string_view request,
                                 std::chrono::milliseconds timeout = kTestTimeout) {
        // Every outcome becomes a string, so EXPECT_EQ can print what actually happened: the
        // expected error's message, another exception marked "other exception: ", or "nothing
        // raised".
        try {
            SendRequest(servers, request, timeout);
        } catch (const TError& error) {
            return error.what();
        } catch (const std::exception& other) {
            return std::string("other exception: ") + other.what();
        }
        return "nothing raised";
    }

    testsupport::TTempDir FRoot;
    // FRoot is declared first, so the directory exists before FEnvironment puts its path in
    // FINDLARK_ROOT, and FEnvironment is destroyed before FRoot.
    testsupport::TScopedEnvironment FEnvironment{"FINDLARK_ROOT", FRoot.Path().string()};
};

// A 10-byte body whose first byte is not the 'E' of the UTF-16 "ERROR:" mark, so the exchange
// tests expect it back byte for byte as a result.
const TBytes kReply{0x78, 0xDA, 1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(SearchTransport, TheLocalSocketCarriesOneExchange) {
    TFakeSearchServer server(LocalListener(), [](TSocket& connection) {
        SendLength(connection, static_cast<std::uint32_t>(kReply.size()));
        SendBytes(connection, kReply);
    });
    const std::string request = "<request><command>srvbrowse</command></request>";
    // "\\\\." in C++ source is the name \\. , which the server-address tests show parses as local,
    // like ".".
    EXPECT_EQ(SendRequest({"\\\\."}, request, kTestTimeout), kReply);
    EXPECT_EQ(server.Request(), request);
    EXPECT_EQ(server.Failure(), "");
}

TEST_F(SearchTransport, TheFirstServerThatAnswersIsUsed) {
    std::string name;
    // A large reply arrives in many pieces.
    TBytes big(300000);
    // Multiplying by 7 and keeping the low byte makes the bytes vary, so a piece delivered out of
    // place would not compare equal.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    TFakeSearchServer server(TcpListener(name), [&big](TSocket& connection) {
        SendLength(connection, static_cast<std::uint32_t>(big.size()));
        // 300000 bytes in 70000-byte pieces means five sends, the last one of 20000 bytes, each
        // followed by a 1 ms pause. The client must therefore gather the body over several
        // receives.
        for (std::size_t at = 0; at < big.size(); at += 70000) {
            connection.SendAll(big.data() + at, std::min<std::size_t>(70000, big.size() - at), kTestTimeout);
            std::this_thread::sleep_for(1ms);
        }
    });
    // No local service (nothing listens below the test's root), a port nobody
    // listens on and a broken name come first.
    EXPECT_EQ(SendRequest({".", ClosedPortName(), "pc1:99999", name}, "<request/>", kTestTimeout), big);
    EXPECT_EQ(server.Request(), "<request/>");
}

TEST_F(SearchTransport, NoServerReachableNamesTheLastFailure) {
    const std::string closed = ClosedPortName();
    try {
        SendRequest({".", closed}, "<request/>", kTestTimeout);
        ADD_FAILURE() << "nothing raised";
    } catch (const ESearchConnectError& error) {
        // "." is tried first and the closed port last, so the reported failure is the refused TCP
        // connect.
        EXPECT_EQ(error.LastFailure(), "Cannot reach " + closed + ": Connection refused");
        EXPECT_EQ(std::string(error.what()), "Unable to connect to the database. " + error.LastFailure());
    }
    // An empty list raises the same error type, with its own reason standing where a last failure
    // would be.
    EXPECT_EQ(FailureOf<ESearchConnectError>({}, "<request/>"),
              "Unable to connect to the database. no server name given");
}

TEST_F(SearchTransport, RequestSizeIsCheckedBeforeConnecting) {
    // Nothing listens: a refused request never gets as far as connecting.
    EXPECT_EQ(FailureOf<Exception>({"."}, std::string(65535, 'x')), "Too long request");
    EXPECT_EQ(FailureOf<Exception>({"."}, ""), "Empty request");

    TFakeSearchServer server(LocalListener(), [](TSocket& connection) {
        SendLength(connection, static_cast<std::uint32_t>(kReply.size()));
        SendBytes(connection, kReply);
    });
    // 65534 equals kMaxSearchRequestBytes, the longest request that must still go through, and the
    // server receives it whole.
    const std::string longest(65534, 'y');
    EXPECT_EQ(SendRequest({"."}, longest, kTestTimeout), kReply);
    EXPECT_EQ(server.Request(), longest);
}

TEST_F(SearchTransport, AnErrorReplyRaisesItsWholeText) {
    TFakeSearchServer server(LocalListener(), [](TSocket& connection) {
        const TBytes body = MakeErrorReply("Service overloaded");
        SendLength(connection, static_cast<std::uint32_t>(body.size()));
        SendBytes(connection, body);
    });
    // The error message is the whole decoded body, "ERROR: " included, not only the text after it.
    EXPECT_EQ(FailureOf<ESearchServerError>({"."}, "<request/>"), "ERROR: Service overloaded");
}

// Servers that misbehave once connected: the exchange ends with a clear error and no
// other server is tried.
struct TMisbehaviour {
    // The naming lambda at the end of the instantiation turns Name into each test's name, so every
    // Name must be unique and made only of letters, digits and underscores.
    const char* Name;
    std::function<void(TSocket&)> Handler;
    std::string Message;  // after "local socket <path>: "
};

class SearchTransportMisbehaviour : public SearchTransport, public ::testing::WithParamInterface<TMisbehaviour> {};

TEST_P(SearchTransportMisbehaviour, EndsTheExchangeWithAClearError) {
    std::string name;
    // This correctly answering TCP server comes second in the list. Its empty Request shows that
    // the client stopped at the misbehaving local server instead of moving on.
    TFakeSearchServer good(TcpListener(name), [](TSocket& connection) {
        SendLength(connection, static_cast<std::uint32_t>(kReply.size()));
        SendBytes(connection, kReply);
    });
    TFakeSearchServer bad(LocalListener(), GetParam().Handler);
    // The short timeout keeps the silent cases quick and shows up in their messages as "within 300
    // ms".
    const std::string message = FailureOf<ESearchReplyError>({".", name}, "<request/>", 300ms);
    EXPECT_EQ(message, "local socket " + SearchSocketPath() + ": " + GetParam().Message);
    EXPECT_EQ(good.Request(), "");  // not tried
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SearchTransportMisbehaviour,
    ::testing::Values(
        TMisbehaviour{"HugeLength", [](TSocket& c) { SendLength(c, 0xFFFFFFFFu); },
                      "the server announced a reply of 4294967295 bytes, more than the 268435456 accepted"},
        TMisbehaviour{"JustAboveTheCap", [](TSocket& c) { SendLength(c, (256u << 20) + 1); },
                      "the server announced a reply of 268435457 bytes, more than the 268435456 accepted"},
        TMisbehaviour{"Silent", [](TSocket&) {}, "no answer within 300 ms"},
        TMisbehaviour{"SilentInsideTheBody",
                      [](TSocket& c) {
                          // Ten of the 100 announced bytes arrive and then nothing more, so the
                          // timeout strikes inside the body rather than before the reply.
                          SendLength(c, 100);
                          SendBytes(c, TBytes(10, 1));
                      },
                      "no answer within 300 ms"},
        TMisbehaviour{"ClosesWithoutReply", [](TSocket& c) { c.Close(); },
                      "the server closed the connection without a reply"},
        TMisbehaviour{"ClosesInsideTheLength",
                      [](TSocket& c) {
                          // Only two of the four length bytes are sent before the close.
                          SendBytes(c, TBytes{5, 0});
                          c.Close();
                      },
                      "the connection closed inside the reply length"},
        TMisbehaviour{"ClosesInsideTheBody",
                      [](TSocket& c) {
                          // 50 of the 100 announced bytes arrive before the close, and the message
                          // reports how far the body got.
                          SendLength(c, 100);
                          SendBytes(c, TBytes(50, 1));
                          c.Close();
                      },
                      "the connection closed after 50 of 100 reply bytes"},
        TMisbehaviour{"EmptyReply", [](TSocket& c) { SendLength(c, 0); }, "the server sent an empty reply"}),
    [](const ::testing::TestParamInfo<TMisbehaviour>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace findlark
