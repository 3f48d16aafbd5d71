/*
 * Builds a syslog datagram from a fixed header, the ident and pid, and the message cut to fit
 * MaxSyslogDatagram. It then sends the datagram once, without waiting, over a fresh datagram
 * socket to the path SyslogSocketPath gives. Every failure on the way, thrown ones included,
 * becomes a false result.
 */
#include "platform/syslog/system_log.h"

#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace findlark {
namespace {

constexpr int FacilityDaemon = 3;
constexpr int SeverityError = 3;

// Month names of the format itself, whatever the locale.
constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[limit] exists because text is longer than limit, and a continuation byte there means
    // the cut would split a character. For a two-byte character starting at limit - 1, end steps
    // back once and the whole character is left out.
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string FormatSyslogDatagram(std::string_view ident, std::string_view message, pid_t pid, std::time_t time) {
    std::tm local{};
    ::localtime_r(&time, &local);
    char header[64];
    // The priority is facility times 8 plus severity: 3 * 8 + 3 = 27. The day is padded with a
    // space, so the 6th shows as " 6".
    std::snprintf(header, sizeof header, "<%d>%s %2d %02d:%02d:%02d ", FacilityDaemon * 8 + SeverityError,
                  Months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string datagram = header;
    datagram.append(ident).append("[").append(std::to_string(pid)).append("]: ");
    // Room is what is left after header, ident and pid; when these already reach the limit, no
    // message text is added at all.
    const std::size_t room = datagram.size() < MaxSyslogDatagram ? MaxSyslogDatagram - datagram.size() : 0;
    datagram.append(CutAtCharacter(message, room));
    return datagram;
}

bool WriteSystemEventLog(std::string_view ident, std::string_view message) noexcept {
    try {
        const std::string path = SyslogSocketPath();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must also hold the terminating NUL that memcpy copies along.
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const std::string datagram = FormatSyslogDatagram(ident, message, ::getpid(), std::time(nullptr));
        const int handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (handle < 0)
            return false;
        // Without waiting: callers log while holding locks, and a stalled log
        // daemon must not stall them.
        const ssize_t sent = ::sendto(handle, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(handle);
        return sent == static_cast<ssize_t>(datagram.size());
    } catch (...) {
        return false;
    }
}

}  // namespace findlark
