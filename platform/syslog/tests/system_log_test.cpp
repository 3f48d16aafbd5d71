/*
 * Checks the exact datagram text for fixed times and the cut of overlong UTF-8 messages. It also
 * checks sending to a datagram socket that the fixture binds at <root>/dev/log, with FINDLARK_ROOT
 * pointing at a temporary folder, including a full queue and a missing socket.
 */
#include "platform/syslog/system_log.h"

#include "platform/utf.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace findlark {
namespace {

using ::testing::MatchesRegex;

TEST(SystemLog, DatagramHasTheLocalSyslogFormat) {
    {
        // TZ is fixed to UTC so the expected clock times hold on any machine; the second tzset
        // after the scope makes the restored zone take effect again.
        testsupport::TScopedEnvironment zone("TZ", "UTC");
        ::tzset();
        EXPECT_EQ(FormatSyslogDatagram("Findlark", "Findlark: Unexpected startup exception: x", 42, 1700000000),
                  "<27>Nov 14 22:13:20 Findlark[42]: Findlark: Unexpected startup exception: x");
        EXPECT_EQ(FormatSyslogDatagram("Findlark", "two\nlines", 7, 1704500000),
                  "<27>Jan  6 00:13:20 Findlark[7]: two\nlines");
    }
    ::tzset();
}

TEST(SystemLog, LongMessagesAreCutAtACharacter) {
    std::string message;
    // Each ü is two bytes, so 12000 bytes overflow the limit; the leading x in the second text
    // shifts the character edges by one, so one of the two cuts lands inside a character.
    for (int i = 0; i < 6000; ++i)
        message += "ü";
    for (const std::string& text : {message, "x" + message}) {
        const std::string datagram = FormatSyslogDatagram("Findlark", text, 1, 0);
        EXPECT_LE(datagram.size(), MaxSyslogDatagram);
        // A size above the limit minus 2 shows that at most one byte was given up to reach a
        // character boundary.
        EXPECT_GT(datagram.size(), MaxSyslogDatagram - 2);
        EXPECT_TRUE(IsValidUtf8(datagram));
    }
}

// A log daemon's socket at <root>/dev/log.
class SystemLogSocket : public ::testing::Test {
protected:
    // FFolder is declared before FRoot, so the folder exists when the variable is set, and the
    // variable is restored before the folder is removed.
    SystemLogSocket() : FRoot("FINDLARK_ROOT", FFolder.Path()) {
        std::filesystem::create_directories(FFolder / "dev");
        FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (FFolder / "dev/log").c_str(), sizeof address.sun_path - 1);
        if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the test's log socket");
    }
    ~SystemLogSocket() override { ::close(FSocket); }

    std::string Receive() {
        std::string buffer(65536, '\0');
        // MSG_DONTWAIT makes an empty queue give an empty string instead of blocking the test.
        const ssize_t count = ::recv(FSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        buffer.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        return buffer;
    }

    testsupport::TTempDir FFolder;
    testsupport::TScopedEnvironment FRoot;
    int FSocket = -1;
};

TEST_F(SystemLogSocket, SendsOneDatagramToTheMovedSocket) {
    ASSERT_TRUE(WriteSystemEventLog("Findlark", "Findlark: first line\nzweite Zeile äöü"));
    EXPECT_THAT(Receive(), MatchesRegex("<27>[A-Z][a-z][a-z] [ 123][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] Findlark\\[" +
                                        std::to_string(::getpid()) + "\\]: Findlark: first line\nzweite Zeile äöü"));
    // An empty second read shows that exactly one datagram was sent.
    EXPECT_EQ(Receive(), "");
}

TEST_F(SystemLogSocket, FailuresAreReportedNotRaisedAndNeverBlock) {
    // A daemon that does not read: its queue fills, and the sender gives up at once.
    bool refused = false;
    for (int i = 0; i < 100000 && !refused; ++i)
        refused = !WriteSystemEventLog("Findlark", std::string(1000, 'x'));
    EXPECT_TRUE(refused);

    ::close(FSocket);
    FSocket = -1;
    std::filesystem::remove(FFolder / "dev/log");
    EXPECT_FALSE(WriteSystemEventLog("Findlark", "nobody listens"));
}

}  // namespace
}  // namespace findlark
