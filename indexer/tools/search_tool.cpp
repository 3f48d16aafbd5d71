/*
 * Turns a command line into search or browse options, sends one request built from them through a
 * sender, and prints the decoded reply as aligned tables or as TSV. ParseSearchToolArguments scans
 * options and positionals, maps short option names to long ones, records which options were given
 * and leaves the cross-option checks to CheckCombination once the whole line is read.
 * RunSearchTool then pairs BuildBrowseRequest with ReadBrowseReply and WriteBrowseResults, or
 * BuildSearchRequest with ReadSearchReply and WriteSearchResults. An EUsageError from parsing
 * gives kExitUsage with a hint to use --help, and any other std::exception while sending, decoding
 * or writing gives kExitFailure.
 */
#include "indexer/tools/search_tool.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "indexer/tools/command_line.h"
#include "indexer/tools/text_output.h"
#include "shared/common/byte_size.h"
#include "shared/common/comma_text.h"
#include "shared/searchclient/extension_list.h"
#include "shared/searchclient/server_address.h"

namespace findlark::tools {

// Written to out unchanged for --help; the option names, ranges and choices it lists mirror what
// ParseSearchToolArguments and the helpers below accept, so a change to one needs the same change
// to the other.
const char* const kSearchToolUsage =
    R"(Usage: findlark-search [OPTIONS] QUERY
       findlark-search [OPTIONS] browse [--host ID [--folder ID]]

Searches the file index of a Findlark service, or browses it computer by computer.
QUERY is a name pattern with * and ? (report*.d?c), or a part of a name (report);
"" matches every name. To search for the word browse, write: findlark-search -- browse

Options:
  -s, --server NAME      server to ask; repeat it (or separate names with commas)
                         to try several in turn until one answers. "." (the default)
                         is the service on this computer; otherwise NAME, NAME:PORT
                         or [IPv6]:PORT over TCP, port 7412 (FINDLARK_SEARCH_PORT)
      --timeout SECONDS  give up on a server that stays silent this long (120)
      --tsv              tab-separated output with a header line, raw numbers and
                         ISO dates; \, tab, line feed and carriage return in values
                         are written as \\, \t, \n and \r
  -h, --help             show this text

Search options:
  -n, --limit N          rows to show (25)
      --skip N           rows to pass over first, for the next pages (0)
  -m, --mode MODE        files, folders or both (0, 1, 2); default files
      --sort KEY         path, name or size (0, 1, 2); folders sort by path or name
  -a, --active           only computers that answer pings now
      --size-from SIZE   files larger than SIZE bytes (K, M, G, T suffixes: 1024s)
      --size-to SIZE     files smaller than SIZE; with --size-from both ends count
      --modified-from YYYY-MM-DD   files modified after that day
      --modified-to YYYY-MM-DD     files modified before that day; with both, the
                         whole of both days counts
  -e, --extensions LIST  only these extensions, comma-separated: pdf,doc

Browse options:
      --host ID          list the shares of the computer with this id
      --folder ID        list the files and folders of this folder (needs --host)

Exit status: 0 on success, 1 when the search fails (the reason goes to standard
error, the server's own text included), 2 for a command line that is not understood.
)";

namespace {

// Upper bounds handed to the integer parsers; ParseSize divides kMaxInt64 by its multiplier so
// that the multiplied result cannot overflow.
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// A choice given by name or by its number.
std::int32_t ParseChoice(std::string_view option, const std::string& text, const std::vector<std::string>& names) {
    // The text must equal the name or the index written in decimal, exactly: for --sort, "name"
    // and "1" both give 1, while "Name" and "01" match nothing.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i] || text == std::to_string(i)) return static_cast<std::int32_t>(i);
    }
    // Joins the names for the message, e.g. "--mode takes one of files, folders, both (or 0 to 2),
    // not 'x'".
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    throw EUsageError(std::string(option) + " takes one of " + list + " (or 0 to " + std::to_string(names.size() - 1) +
                      "), not '" + text + "'");
}

// Bytes, with an optional K, M, G or T for powers of 1024.
std::int64_t ParseSize(std::string_view option, const std::string& text) {
    static constexpr std::string_view kUnits = "KMGT";
    std::int64_t multiplier = 1;
    std::string digits = text;
    if (!digits.empty()) {
        // The last character is looked up case-insensitively, so "2m" and "2M" both select M; a
        // final character that is not a unit is left in the digits.
        const auto unit = kUnits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back()))));
        if (unit != std::string_view::npos) {
            // The unit's index in kUnits picks the power of 1024: K at 0 gives 1 << 10, M at 1
            // gives 1 << 20, so "2M" is 2 * 1048576 = 2097152.
            multiplier = std::int64_t{1} << (10 * (unit + 1));
            digits.pop_back();
        }
    }
    try {
        // Bounding the digits by kMaxInt64 / multiplier keeps the product within int64; any
        // EUsageError from the digits is replaced by one that quotes the original text, suffix
        // included.
        return ParseInt64Option(option, digits, 0, kMaxInt64 / multiplier) * multiplier;
    } catch (const EUsageError&) {
        throw EUsageError(std::string(option) + " takes a size in bytes, optionally with K, M, G or T, not '" + text +
                          "'");
    }
}

// YYYY-MM-DD, midnight of that day.
TDateTime ParseDay(std::string_view option, const std::string& text) {
    // Only called after the length check has passed, so every listed position is inside the
    // string.
    const auto digitsAt = [&text](std::initializer_list<std::size_t> positions) {
        return std::all_of(positions.begin(), positions.end(),
                           [&text](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; });
    };
    TDateTime value = 0;
    // Order matters: the length is checked before indexing, and the digit checks run before
    // std::stoi so stoi only ever sees digits; a false result from TryEncodeDateTime is reported
    // the same way as a malformed string.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt({0, 1, 2, 3, 5, 6, 8, 9}) ||
        !TryEncodeDateTime({std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)), 0,
                            0, 0, 0},
                           value)) {
        throw EUsageError(std::string(option) + " takes a date as YYYY-MM-DD, not '" + text + "'");
    }
    return value;
}

// pdf,doc or .pdf,*.doc: the quoted list the server takes; "*" stays "*".
std::string ParseExtensions(const std::string& text) {
    // A lone "*" is returned unquoted instead of being split into an item that the stripping below
    // would drop.
    if (text == "*") return text;
    std::vector<std::string> extensions;
    for (std::string item : SplitCommaText(text)) {
        // Only leading '*' and '.' are stripped, so "*.pdf", ".pdf" and "pdf" all give "pdf" and
        // "*.tar.gz" gives "tar.gz"; an item made only of those characters is skipped.
        const auto start = item.find_first_not_of("*.");
        if (start == std::string::npos) continue;
        extensions.push_back(item.substr(start));
    }
    return QuoteExtensionList(extensions);
}

// Long names only, since LongName runs before an option is recorded; CheckCombination rejects
// these in browse mode and kBrowseOnly outside it.
const std::set<std::string> kSearchOnly{"--limit", "--skip", "--mode", "--sort", "--active", "--size-from",
                                        "--size-to", "--modified-from", "--modified-to", "--extensions"};
const std::set<std::string> kBrowseOnly{"--host", "--folder"};

// Short names of the options.
std::string LongName(const std::string& option) {
    // A short name not in this list is returned as it stands and so ends up as an unknown option.
    static const std::vector<std::pair<std::string, std::string>> kShort{
        {"-s", "--server"}, {"-h", "--help"}, {"-n", "--limit"}, {"-m", "--mode"}, {"-a", "--active"}, {"-e", "--extensions"}};
    for (const auto& [shortName, longName] : kShort)
        if (option == shortName) return longName;
    return option;
}

// Runs after the whole line is scanned, so "browse" may come before or after the options it rules
// out.
void CheckCombination(const TSearchToolOptions& options, const std::set<std::string>& given, bool queryGiven) {
    for (const std::string& option : given) {
        if (options.Browse && kSearchOnly.contains(option)) throw EUsageError(option + " does not apply to browse");
        if (!options.Browse && kBrowseOnly.contains(option)) throw EUsageError(option + " applies to browse only");
    }
    // -1 is read as the id not given.
    if (options.Browse && options.BrowseIds.FolderId != -1 && options.BrowseIds.HostId == -1)
        throw EUsageError("--folder needs --host");
    // queryGiven records that a positional arrived, not its content, so an empty query "" still
    // counts as given.
    if (!options.Browse && !queryGiven) throw EUsageError("no query given (\"\" matches every name)");
    const TSearchParams& search = options.Search;
    // The range is checked only when both sizes are above 0; equal sizes pass, and so do equal
    // days below.
    if (search.SizeFrom.value_or(0) > 0 && search.SizeTo.value_or(0) > 0 && *search.SizeTo < *search.SizeFrom)
        throw EUsageError("--size-to is below --size-from");
    if (search.MDateFrom && search.MDateTo && *search.MDateTo < *search.MDateFrom)
        throw EUsageError("--modified-to is before --modified-from");
}

std::string AliveText(bool alive) { return alive ? "yes" : "no"; }

// One header, then one line per row with raw size, ISO date, numeric attributes and alive as 1 or
// 0.
void WriteSearchTsv(std::ostream& out, const std::vector<TSearchResultRow>& rows) {
    WriteTsvLine(out, {"computer", "path", "name", "size", "modified", "attributes", "alive"});
    for (const TSearchResultRow& row : rows) {
        WriteTsvLine(out, {row.Computer, row.Path, row.Name, std::to_string(row.Size), IsoDateTimeText(row.Date),
                           std::to_string(row.Attributes), row.Alive ? "1" : "0"});
    }
}

// Every line has the eight header columns, with blanks where a kind has no value; the path line
// carries the requested folder and host ids, and file lines take host_id and parent_id from the
// request params.
void WriteBrowseTsv(std::ostream& out, const TBrowseReply& reply, const TBrowseParams& params) {
    WriteTsvLine(out, {"kind", "id", "host_id", "parent_id", "name", "size", "date", "alive"});
    for (const TBrowseComputer& computer : reply.Computers) {
        WriteTsvLine(out, {"computer", std::to_string(computer.Id), "", "", computer.Name, "",
                           IsoDateTimeText(computer.LastScan), computer.Alive ? "1" : "0"});
    }
    if (reply.FolderPath) {
        WriteTsvLine(out, {"path", std::to_string(params.FolderId), std::to_string(params.HostId), "", *reply.FolderPath,
                           "", "", ""});
    }
    for (const TBrowseFile& file : reply.Files) {
        WriteTsvLine(out, {"file", "", std::to_string(params.HostId), std::to_string(params.FolderId), file.Name,
                           std::to_string(file.Size), "", ""});
    }
    for (const TBrowseFolder& folder : reply.Folders) {
        WriteTsvLine(out, {"folder", std::to_string(folder.FolderId), std::to_string(folder.HostId),
                           std::to_string(folder.ParentId), folder.Name, "", "", ""});
    }
}

TSearchSender DefaultSender() {
    // Used when RunSearchTool is given an empty function.
    return [](const std::vector<std::string>& servers, const std::string& request, std::chrono::milliseconds timeout) {
        return SendRequest(servers, request, timeout);
    };
}

}  // namespace

TSearchToolOptions ParseSearchToolArguments(const std::vector<std::string>& arguments) {
    TSearchToolOptions options;
    std::vector<std::string> servers;
    std::set<std::string> given;
    bool queryGiven = false;
    TArgumentScanner scanner(arguments);
    while (!scanner.Done()) {
        if (!scanner.AtOption()) {
            // Whether "--" came before this argument; after it "browse" is an ordinary query, as
            // the usage text says.
            const bool optionsEnded = scanner.OptionsEnded();
            std::string positional = scanner.TakePositional();
            // Only the first positional can switch to browse or become the query; any later
            // positional is rejected, which catches an unquoted query with blanks.
            if (!queryGiven && !options.Browse && positional == "browse" && !optionsEnded) {
                options.Browse = true;
            } else if (!queryGiven && !options.Browse) {
                options.Search.Query = std::move(positional);
                queryGiven = true;
            } else {
                throw EUsageError("unexpected argument '" + positional + "' (quote a query that holds blanks)");
            }
            continue;
        }
        const std::string option = LongName(scanner.TakeOption());
        // The "--" marker itself is not recorded in given.
        if (option == "--") continue;
        // Recorded under the long name, so "-n" and "--limit" are checked alike by
        // CheckCombination.
        given.insert(option);
        if (option == "--help") {
            options.Help = true;
            // Returns at once, so later arguments, even invalid ones, and the combination checks
            // are skipped.
            return options;
        } else if (option == "--server") {
            // Repeated --server options and comma-separated names add to the same list, tried in
            // that order.
            for (std::string& name : SplitServerList(scanner.TakeValue(option))) servers.push_back(std::move(name));
        } else if (option == "--timeout") {
            // Accepted from 1 to 86400 seconds and stored as milliseconds, so 9 becomes 9000 ms.
            options.Timeout = std::chrono::seconds(ParseInt32Option(option, scanner.TakeValue(option), 1, 86400));
        } else if (option == "--tsv") {
            scanner.ExpectNoValue(option);
            options.Tsv = true;
        } else if (option == "--limit") {
            options.Search.Limit = ParseInt32Option(option, scanner.TakeValue(option), 1, kMaxInt32);
        } else if (option == "--skip") {
            options.Search.Skip = ParseInt32Option(option, scanner.TakeValue(option), 0, kMaxInt32);
        } else if (option == "--mode") {
            options.Search.Mode = ParseChoice(option, scanner.TakeValue(option), {"files", "folders", "both"});
        } else if (option == "--sort") {
            options.Search.Sort = ParseChoice(option, scanner.TakeValue(option), {"path", "name", "size"});
        } else if (option == "--active") {
            scanner.ExpectNoValue(option);
            options.Search.Active = 1;
        } else if (option == "--size-from") {
            options.Search.SizeFrom = ParseSize(option, scanner.TakeValue(option));
        } else if (option == "--size-to") {
            options.Search.SizeTo = ParseSize(option, scanner.TakeValue(option));
        } else if (option == "--modified-from") {
            options.Search.MDateFrom = ParseDay(option, scanner.TakeValue(option));
        } else if (option == "--modified-to") {
            options.Search.MDateTo = ParseDay(option, scanner.TakeValue(option));
        } else if (option == "--extensions") {
            options.Search.Extensions = ParseExtensions(scanner.TakeValue(option));
        } else if (option == "--host") {
            options.BrowseIds.HostId = ParseInt32Option(option, scanner.TakeValue(option), 0, kMaxInt32);
        } else if (option == "--folder") {
            options.BrowseIds.FolderId = ParseInt32Option(option, scanner.TakeValue(option), 0, kMaxInt32);
        } else {
            throw EUsageError("unknown option '" + option + "'");
        }
    }
    // An error when every --server value split into no names, rather than a silent fall back to
    // the default server.
    if (given.contains("--server") && servers.empty()) throw EUsageError("--server needs a name");
    // Servers keeps its default {"."} unless at least one name was given.
    if (!servers.empty()) options.Servers = std::move(servers);
    CheckCombination(options, given, queryGiven);
    return options;
}

void WriteSearchResults(std::ostream& out, const std::vector<TSearchResultRow>& rows, const TSearchParams& params,
                        bool tsv) {
    if (tsv) {
        WriteSearchTsv(out, rows);
        return;
    }
    if (rows.empty()) {
        // Printed for an empty reply in every mode, folders included.
        out << "No files found\n";
        return;
    }
    TTextTable table({{"Size", true}, {"Modified", false}, {"Location", false}});
    for (const TSearchResultRow& row : rows) {
        const bool folder = row.IsFolder();
        // Folders show "---" for size and date; a negative size is clamped to 0 before the
        // unsigned cast.
        table.AddRow({folder ? "---" : FormatByteSize(static_cast<std::uint64_t>(std::max<std::int64_t>(row.Size, 0))),
                      folder ? "---" : LocaleDateTimeText(row.Date), row.FullName() + (row.Alive ? "" : "  (offline)")});
    }
    table.Write(out);
    // Computed in int64 so that a Skip near the int32 limit plus 1 cannot overflow; with --skip 25
    // and 25 rows this prints "Displaying 26 to 50".
    const std::int64_t first = std::int64_t{params.Skip} + 1;
    out << "\nDisplaying " << first << " to " << first + static_cast<std::int64_t>(rows.size()) - 1;
    // Only a full page hints at more, with the next skip: Skip 25 plus Limit 25 gives "--skip 50".
    if (rows.size() == static_cast<std::size_t>(params.Limit))
        out << " (more may follow: --skip " << std::int64_t{params.Skip} + params.Limit << ")";
    out << '\n';
}

void WriteBrowseResults(std::ostream& out, const TBrowseReply& reply, const TBrowseParams& params, bool tsv) {
    if (tsv) {
        WriteBrowseTsv(out, reply, params);
        return;
    }
    out << "Computers\n";
    TTextTable computers({{"Id", true}, {"Alive", false}, {"Last crawl", false}, {"Name", false}});
    for (const TBrowseComputer& computer : reply.Computers) {
        computers.AddRow({std::to_string(computer.Id), AliveText(computer.Alive),
                          LocaleDateTimeText(computer.LastScan, "never"), computer.Name});
    }
    // Each readable table prints "(none)" instead of an empty table.
    if (computers.Empty()) out << "  (none)\n";
    else computers.Write(out, "  ");
    // Without --host only the computers are listed.
    if (params.HostId == -1) return;

    // With a folder path the reply is a folder's contents; otherwise its folders are the host's
    // shares, titled by the host's name from the same reply or by "computer N" when that host is
    // absent.
    if (reply.FolderPath) {
        out << "\nFolder " << PrintableText(*reply.FolderPath) << "\nFiles\n";
        TTextTable files({{"Size", true}, {"Name", false}});
        for (const TBrowseFile& file : reply.Files)
            files.AddRow({FormatByteSize(static_cast<std::uint64_t>(std::max<std::int64_t>(file.Size, 0))), file.Name});
        if (files.Empty()) out << "  (none)\n";
        else files.Write(out, "  ");
        out << "\nFolders\n";
    } else {
        const auto host = std::find_if(reply.Computers.begin(), reply.Computers.end(),
                                       [&params](const TBrowseComputer& c) { return c.Id == params.HostId; });
        out << "\nShares of " << (host != reply.Computers.end() ? PrintableText(host->Name) : "computer " + std::to_string(params.HostId))
            << '\n';
    }
    // Serves both cases above: subfolders of the folder, or shares of the computer.
    TTextTable folders({{"Id", true}, {"Name", false}});
    for (const TBrowseFolder& folder : reply.Folders) folders.AddRow({std::to_string(folder.FolderId), folder.Name});
    if (folders.Empty()) out << "  (none)\n";
    else folders.Write(out, "  ");
}

int RunSearchTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  const TSearchSender& send) {
    TSearchToolOptions options;
    try {
        // Any usage error, parsing or combination, ends here with kExitUsage and nothing sent.
        options = ParseSearchToolArguments(arguments);
    } catch (const EUsageError& error) {
        err << "findlark-search: " << error.what() << "\nTry 'findlark-search --help'.\n";
        return kExitUsage;
    }
    if (options.Help) {
        out << kSearchToolUsage;
        return kExitOk;
    }
    // An empty send falls back to DefaultSender, which calls SendRequest.
    const TSearchSender sender = send ? send : DefaultSender();
    try {
        if (options.Browse) {
            const TBrowseReply reply = ReadBrowseReply(
                sender(options.Servers, BuildBrowseRequest(options.BrowseIds), options.Timeout), options.BrowseIds);
            WriteBrowseResults(out, reply, options.BrowseIds, options.Tsv);
        } else {
            const auto rows =
                ReadSearchReply(sender(options.Servers, BuildSearchRequest(options.Search), options.Timeout));
            WriteSearchResults(out, rows, options.Search, options.Tsv);
        }
        // Flushed before success is reported.
        out.flush();
        return kExitOk;
    } catch (const std::exception& error) {
        err << "findlark-search: " << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace findlark::tools
