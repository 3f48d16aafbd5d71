/*
 * Turns server names from the settings into TServerAddress values and splits a comma-separated
 * setting into names. ParseServerName trims blanks, drops a leading "\\", maps "." to the local
 * socket, and otherwise separates an optional port from the host. A port may follow a bracketed
 * IPv6 host or a name with exactly one colon. Describe renders an address back for error messages.
 */
#include "shared/searchclient/server_address.h"

#include <charconv>

#include "platform/errors.h"
#include "platform/ipc/pipe_names.h"

namespace findlark {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Only spaces and tabs count as blanks; an all-blank text gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::uint16_t ParsePort(std::string_view text, std::string_view name) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "80x", from_chars refuses signs, and the range
    // check refuses 0 and anything above 65535.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        throw EConvertError("Invalid port in the server name '" + std::string(name) + "'");
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string TServerAddress::Describe() const {
    if (Local) return "local socket " + SearchSocketPath();
    // A colon in the host can only come from IPv6, so the host is bracketed to keep the port colon
    // unambiguous.
    const bool v6 = Host.find(':') != std::string::npos;
    return (v6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

TServerAddress ParseServerName(std::string_view name) {
    std::string_view text = Trim(name);
    // The prefix is dropped after trimming, so "  \\." is still the local socket.
    if (text.starts_with("\\\\")) text.remove_prefix(2);
    if (text.empty()) throw EConvertError("Empty server name");
    TServerAddress address;
    if (text == ".") {
        address.Local = true;
        return address;
    }
    // The default port is set first and stays when the name carries no port.
    address.Port = SearchPort();
    std::string_view host = text;
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) throw EConvertError("Invalid server name '" + std::string(name) + "'");
        // "[::1]:9000" gives host "::1" and port 9000; "[::1]" keeps the default port; "[::1]x" is
        // refused.
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw EConvertError("Invalid server name '" + std::string(name) + "'");
            address.Port = ParsePort(rest.substr(1), name);
        }
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos && text.rfind(':') == colon) {
        host = text.substr(0, colon);
        address.Port = ParsePort(text.substr(colon + 1), name);
    }
    // Two colons or more without brackets: a bare IPv6 address on the default port.
    if (host.empty()) throw EConvertError("Invalid server name '" + std::string(name) + "'");
    address.Host = std::string(host);
    return address;
}

std::vector<std::string> SplitServerList(std::string_view setting) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const auto comma = setting.find(',', start);
        // With no further comma, substr with npos takes the rest, so "a, ,b," gives {"a", "b"}.
        const std::string_view part = Trim(setting.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!part.empty()) names.emplace_back(part);
        if (comma == std::string_view::npos) return names;
        start = comma + 1;
    }
}

}  // namespace findlark
