#include "indexer/smb/smb_url.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cstring>

namespace findlark::indexer {
namespace {

// One to five digits with no range check, so "99999" also counts as a port.
bool IsPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string EncodeHost(std::string_view host) {
    const auto colon = host.rfind(':');
    if (colon != host.npos && colon > 0 && IsPort(host.substr(colon + 1)))
        return SmbUrlEncode(host.substr(0, colon)) + std::string(host.substr(colon));
    return SmbUrlEncode(host);
}

}  // namespace

std::string SmbUrlEncode(std::string_view element) {
    std::string source(element);
    // Three bytes per source byte, because each byte may become %XX, plus one for the terminating
    // zero; the resize then cuts the result at that zero.
    std::string encoded(3 * source.size() + 1, '\0');
    ::smbc_urlencode(encoded.data(), source.data(), static_cast<int>(encoded.size()));
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

std::string SmbUrl(const std::vector<std::string>& elements) {
    std::string url = "smb://";
    if (elements.empty())
        return url;
    url += EncodeHost(elements.front());
    if (elements.size() == 1)
        return url + "/";
    for (std::size_t i = 1; i < elements.size(); ++i) {
        url += '/';
        url += SmbUrlEncode(elements[i]);
    }
    return url;
}

}  // namespace findlark::indexer
