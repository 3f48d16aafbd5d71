#pragma once
// findlark-search: searches and browses the index of one or more servers from a
// terminal. The program's main() only hands its arguments and streams to
// RunSearchTool.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "shared/searchclient/search_reply.h"
#include "shared/searchclient/search_request.h"
#include "shared/searchclient/search_transport.h"

namespace findlark::tools {

extern const char* const kSearchToolUsage;

struct TSearchToolOptions {
    bool Help = false;
    bool Browse = false;
    bool Tsv = false;
    std::vector<std::string> Servers{"."};
    std::chrono::milliseconds Timeout = kSearchPipeTimeout;
    TSearchParams Search;
    TBrowseParams BrowseIds;
};

// Raises EUsageError with the reason for a command line it cannot follow.
TSearchToolOptions ParseSearchToolArguments(const std::vector<std::string>& arguments);

// Readable: aligned columns (size, modification time, full location) and a line
// saying which rows these are. TSV: a header line, then one line per row with raw
// numbers and ISO dates.
void WriteSearchResults(std::ostream& out, const std::vector<TSearchResultRow>& rows, const TSearchParams& params,
                        bool tsv);
// Readable: the computers, then the folder's path and files, then its folders (the
// shares of a computer). TSV: one table whose first column says what a line is.
void WriteBrowseResults(std::ostream& out, const TBrowseReply& reply, const TBrowseParams& params, bool tsv);

// One exchange with the servers; SendRequest outside tests.
using TSearchSender = std::function<TBytes(const std::vector<std::string>& servers, const std::string& request,
                                           std::chrono::milliseconds timeout)>;

// The whole program: 0 on success, 1 when the search fails (the reason on err), 2
// for a command line it cannot follow.
int RunSearchTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  const TSearchSender& send = {});

}  // namespace findlark::tools
