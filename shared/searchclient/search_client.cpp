/*
 * Chains the three stages of a request: build it, send it with SendRequest under the given
 * timeout, and read the reply. Browse also passes its parameters to the reader, because they
 * decide which lists the reply holds.
 */
#include "shared/searchclient/search_client.h"

namespace findlark {

std::vector<TSearchResultRow> Search(const std::vector<std::string>& servers, const TSearchParams& params,
                                     std::chrono::milliseconds timeout) {
    return ReadSearchReply(SendRequest(servers, BuildSearchRequest(params), timeout));
}

TBrowseReply Browse(const std::vector<std::string>& servers, const TBrowseParams& params,
                    std::chrono::milliseconds timeout) {
    return ReadBrowseReply(SendRequest(servers, BuildBrowseRequest(params), timeout), params);
}

}  // namespace findlark
