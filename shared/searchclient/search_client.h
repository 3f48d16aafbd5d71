#pragma once
// A whole search or browse: the request built, sent to the first server that can be
// reached and its reply read. The errors are those of SendRequest and the readers.

#include <chrono>
#include <string>
#include <vector>

#include "shared/searchclient/search_reply.h"
#include "shared/searchclient/search_request.h"
#include "shared/searchclient/search_transport.h"

namespace findlark {

std::vector<TSearchResultRow> Search(const std::vector<std::string>& servers, const TSearchParams& params,
                                     std::chrono::milliseconds timeout = kSearchPipeTimeout);

TBrowseReply Browse(const std::vector<std::string>& servers, const TBrowseParams& params,
                    std::chrono::milliseconds timeout = kSearchPipeTimeout);

}  // namespace findlark
