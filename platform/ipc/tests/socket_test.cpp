/*
 * Tests the socket functions end to end: a sequenced-packet Unix socket for the file mode
 * fallback, message limits, time-out and peer close; a pair of TCP listeners sharing one free port
 * for exact stream reads; connect failures; and a wake-up that ends a poll. Each failure is
 * checked by its EOSError code through ErrorOf.
 */
#include "platform/ipc/socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <thread>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace findlark {
namespace {

using namespace std::chrono_literals;

// Runs the action and returns the code of the EOSError it raises, or 0 when it raises nothing;
// other exceptions pass through.
int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSError& error) {
        return error.Code();
    }
    return 0;
}

TEST(Socket, MessagesKeepTheirBoundariesAndTheLimitHolds) {
    testsupport::TTempDir folder;
    const std::string path = folder / "run/control";
    TSocket listener = ListenUnix(path, SOCK_SEQPACKET, 0660, "no-such-group-here");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Mode 0660 was asked for, but the group is missing, so the group bits fall away and 0660
    // becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // the group does not exist: owner only
    EXPECT_EQ(ErrorOf([&] { LocalPort(listener); }), EAFNOSUPPORT);  // no port to a Unix socket

    TSocket client = ConnectUnix(path, SOCK_SEQPACKET, 1s);
    TSocket server = Accept(listener);
    ASSERT_TRUE(server.Valid());
    client.SendMessage(TBytes{1, 2, 3}, 1s);
    EXPECT_EQ(server.ReceiveMessage(65535, 1s), (TBytes{1, 2, 3}));
    client.SendMessage(TBytes(65535, 7), 1s);
    EXPECT_EQ(server.ReceiveMessage(65535, 1s).size(), 65535u);
    client.SendMessage(TBytes(65536, 8), 1s);
    // 65536 bytes is one over the 65535 limit; the next wait timing out shows that the oversized
    // message was not left queued.
    EXPECT_EQ(ErrorOf([&] { server.ReceiveMessage(65535, 1s); }), EMSGSIZE);
    EXPECT_EQ(ErrorOf([&] { server.ReceiveMessage(65535, 50ms); }), ETIMEDOUT);
    client.Close();
    // An empty message is how ReceiveMessage reports that the peer closed.
    EXPECT_TRUE(server.ReceiveMessage(65535, 1s).empty());
}

TEST(Socket, StreamsDeliverExactCountsOrSayWhyNot) {
    const std::vector<TSocket> listeners = ListenTcp(0);
    const std::uint16_t port = LocalPort(listeners.front());
    ASSERT_NE(port, 0);
    // Port 0 must give every family's listener the same chosen port.
    for (const TSocket& listener : listeners) EXPECT_EQ(LocalPort(listener), port);  // IPv6 and IPv4 alike
    TSocket client = ConnectTcp("127.0.0.1", port, 2s);
    pollfd waits[2] = {{listeners[0].Descriptor(), POLLIN, 0},
                       {listeners.size() > 1 ? listeners[1].Descriptor() : -1, POLLIN, 0}};
    ASSERT_GT(::poll(waits, 2, 2000), 0);
    TSocket server = Accept(waits[0].revents ? listeners[0] : listeners[1]);
    ASSERT_TRUE(server.Valid());

    // One byte every 2 ms makes ReceiveExact gather the 11 bytes over several reads.
    std::thread writer([&] {
        const std::string text = "hello world";
        for (char c : text) {
            client.SendAll(&c, 1, 1s);  // in pieces
            std::this_thread::sleep_for(2ms);
        }
    });
    char buffer[11];
    server.ReceiveExact(buffer, sizeof buffer, 5s);
    writer.join();
    EXPECT_EQ(std::string(buffer, sizeof buffer), "hello world");
    EXPECT_EQ(ErrorOf([&] { server.ReceiveExact(buffer, 1, 50ms); }), ETIMEDOUT);
    client.Close();
    // The peer closed before the one byte arrived, which differs from the time-out just above.
    EXPECT_EQ(ErrorOf([&] { server.ReceiveExact(buffer, 1, 1s); }), ECONNRESET);
}

TEST(Socket, ConnectErrors) {
    testsupport::TTempDir folder;
    EXPECT_EQ(ErrorOf([&] { ConnectUnix(folder / "nothing", SOCK_STREAM, 1s); }), ENOENT);
    std::vector<TSocket> listeners = ListenTcp(0);
    const std::uint16_t port = LocalPort(listeners.front());
    // Clearing the vector closes the listeners, so the port is left with nothing listening.
    listeners.clear();
    EXPECT_EQ(ErrorOf([&] { ConnectTcp("127.0.0.1", port, 1s); }), ECONNREFUSED);
    // Only nonzero, because the code of a failed name lookup is not fixed.
    EXPECT_NE(ErrorOf([&] { ConnectTcp("no-such-host.invalid", port, 1s); }), 0);
}

TEST(Socket, WakeupEndsAWait) {
    TWakeup wakeup;
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        wakeup.Signal();
    });
    pollfd wait{wakeup.Descriptor(), POLLIN, 0};
    // A result of 1 long before the 10 s time-out shows that Signal made the descriptor readable.
    EXPECT_EQ(::poll(&wait, 1, 10000), 1);
    waker.join();
}

}  // namespace
}  // namespace findlark
