/*
 * Runs the findlark-ctl program. ParseCtlToolArguments turns the arguments into TCtlToolOptions,
 * and RunCtlTool maps usage errors to exit status 2 and other failures to 1. TCtlRun sends each
 * request through a TControlCaller, and Transact accepts an answer only when every status in it is
 * OK. getconfig prints settings and runtime information or the raw XML; setconfig starts from a
 * file or the current settings and applies the edits; getevents pages through the log.
 * SettingsFromDocument, WriteRuntimeInfo and WriteEvents do the parsing and formatting.
 */
#include "indexer/tools/ctl_tool.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <pugixml.hpp>

#include "indexer/tools/command_line.h"
#include "indexer/tools/settings_fields.h"
#include "indexer/tools/text_output.h"
#include "platform/errors.h"
#include "shared/common/byte_size.h"
#include "shared/common/settings_xml.h"

namespace findlark::tools {

const char* const kCtlToolUsage =
    R"(Usage: findlark-ctl [--timeout SECONDS] COMMAND [OPTIONS]

Controls the Findlark service on this computer through its control socket.

Commands:
  getconfig [--xml]          show the settings and the state of the service; --xml
                             shows the service's answer as it came (password included)
  setconfig --set Field=value [--set Field=value ...]
                             change settings: the current ones are fetched and the
                             edits applied, e.g. --set NumOfThreads=10
                             --set FileTypesToBeIndexedList=*.pdf,*.doc (the field
                             names are those getconfig shows)
  setconfig --file FILE [--set ...]
                             send the settings of FILE: a settings element, a setconfig
                             request or a saved getconfig --xml answer
  startcrawl                 start a complete crawl now
  stopcrawl                  stop the running crawl
  cleanupdb                  remove every computer, folder and file from the index
  getevents [--skip N] [--all] [--tsv]
                             show the newest 100 events of the service's log, the next
                             page with --skip 100, all of them with --all; --tsv writes
                             tab-separated lines (ISO time, type 0/1/2, message)
  clrevents                  erase the event log

Options:
      --timeout SECONDS      wait this long for the service (120)
  -h, --help                 show this text

Exit status: 0 on success, 1 when the service cannot be reached or reports a failure
(its message goes to standard error), 2 for a command line that is not understood.
)";

namespace {

// Upper bound for --skip and the limit the paging loop must not pass.
constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
// A 1 MiB cap on a --file document.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// Reads one byte past the cap, so a file of 1048576 bytes passes and one of 1048577 shows up as
// too large without being read in full. Binary mode keeps the bytes as they are for the XML
// parser.
std::string ReadSettingsFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Exception("Cannot read " + path + ": " + SysErrorMessage(errno));
    std::string text;
    text.resize(kMaxSettingsFileBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) throw Exception("Cannot read " + path);
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxSettingsFileBytes) throw Exception(path + " is too large for a settings document");
    return text;
}

// Names the three event types; any other number stays visible as 'Type N'.
std::string LevelName(std::int32_t type) {
    switch (type) {
        case 0: return "Error";
        case 1: return "Warning";
        case 2: return "Information";
        default: return "Type " + std::to_string(type);
    }
}

// Line breaks of the service's messages, without carriage returns.
std::string StatusText(const std::string& status) {
    std::string text;
    for (const char c : status)
        if (c != '\r') text += c;
    return text;
}

// One run of one command. It holds the options by reference, so they must outlive it, and keeps
// the raw text of the last answer for getconfig --xml.
class TCtlRun {
public:
    TCtlRun(const TCtlToolOptions& options, std::ostream& out, std::ostream& err, TControlCaller call)
        : FOptions(options), FOut(out), FErr(err), FCall(std::move(call)) {}

    // The answer when every status is "OK"; otherwise the statuses that are not go
    // to err and there is none.
    std::optional<TControlAnswer> Transact(const std::string& request) {
        // Exceptions from the caller or from parsing the answer pass straight through to
        // RunCtlTool.
        const std::string text = FCall(request, FOptions.Timeout);
        TControlAnswer answer(text);
        FLastAnswerText = text;
        const std::vector<std::string> statuses = answer.Statuses();
        // An answer with no status at all raises rather than returning nothing.
        if (statuses.empty()) throw EControlAnswerError("Unable to locate the reply status");
        bool ok = true;
        // Every status that is not OK is reported, not only the first.
        for (const std::string& status : statuses) {
            if (status == "OK") continue;
            FErr << "findlark-ctl: " << StatusText(status) << '\n';
            ok = false;
        }
        if (!ok) return std::nullopt;
        return answer;
    }

    // Commands other than the three with output of their own only need the service's OK.
    int Run() {
        switch (FOptions.Command) {
            case TControlCommand::ccGetConfig: return GetConfig();
            case TControlCommand::ccSetConfig: return SetConfig();
            case TControlCommand::ccGetEvents: return GetEvents();
            default: return Transact(BuildControlRequest(FOptions.Command)) ? kExitOk : kExitFailure;
        }
    }

private:
    int GetConfig() {
        const auto answer = Transact(BuildControlRequest(TControlCommand::ccGetConfig));
        if (!answer) return kExitFailure;
        // --xml prints the answer exactly as received, adding only a final newline when it lacks
        // one.
        if (FOptions.Xml) {
            FOut << FLastAnswerText;
            if (!FLastAnswerText.ends_with('\n')) FOut << '\n';
            return kExitOk;
        }
        // Each section is printed only when the answer carries it.
        if (const auto settings = answer->Settings()) {
            FOut << "Settings:\n";
            WriteSettings(FOut, *settings);
        }
        if (const auto info = answer->RuntimeInfo()) {
            FOut << "\nRuntime information:\n";
            WriteRuntimeInfo(FOut, *info);
        }
        return kExitOk;
    }

    // The base settings come from --file without asking the service, or else from a getconfig
    // round trip. The edits are then applied in command-line order, each on the result of the ones
    // before, and the whole set is validated before it is sent.
    int SetConfig() {
        TSettings settings;
        if (FOptions.SettingsFile) {
            settings = SettingsFromDocument(ReadSettingsFile(*FOptions.SettingsFile));
        } else {
            const auto answer = Transact(BuildControlRequest(TControlCommand::ccGetConfig));
            if (!answer) return kExitFailure;
            const auto current = answer->Settings();
            if (!current) throw Exception("The service's answer holds no settings");
            settings = *current;
        }
        for (const std::string& edit : FOptions.Edits) ApplySettingEdit(settings, edit);
        ValidateSettings(settings);
        return Transact(BuildSetConfigRequest(settings)) ? kExitOk : kExitFailure;
    }

    // Without --all one request is made, with --skip as given or none. With --all, paging starts
    // at --skip (0 by default) and advances by kEventPageSize until a page comes back short. For
    // example, 250 events take pages of 100, 100 and 50, while 200 events need a third, empty
    // page. The TSV header is written once, before the first page.
    int GetEvents() {
        if (FOptions.Tsv) WriteTsvLine(FOut, {"time", "type", "message"});
        std::int32_t skip = FOptions.Skip.value_or(0);
        std::size_t total = 0;
        for (;;) {
            const auto answer = Transact(BuildGetEventsRequest(FOptions.All ? std::optional(skip) : FOptions.Skip));
            if (!answer) return kExitFailure;
            const std::vector<TControlEvent> events = answer->Events();
            WriteEvents(FOut, events, FOptions.Tsv);
            total += events.size();
            // A short page is the last one.
            if (!FOptions.All || events.size() < static_cast<std::size_t>(kEventPageSize) ||
                skip > kMaxInt32 - kEventPageSize) {
                // The check on skip ends the loop before adding kEventPageSize could overflow the
                // int32 offset.
                break;
            }
            skip += kEventPageSize;
        }
        // 'No events' goes only to readable output, so a TSV with no events holds just its header.
        if (total == 0 && !FOptions.Tsv) FOut << "No events\n";
        return kExitOk;
    }

    const TCtlToolOptions& FOptions;
    std::ostream& FOut;
    std::ostream& FErr;
    TControlCaller FCall;
    std::string FLastAnswerText;
};

TControlCaller DefaultCaller() {
    return [](const std::string& request, std::chrono::milliseconds timeout) { return CallControlPipe(request, timeout); };
}

}  // namespace

// One pass over the arguments; options may stand before or after the command. The first positional
// is the command and any second one is an error, including anything after '--', where every
// argument is positional. --help or -h returns at once, so later arguments are not checked.
// Options are collected in given and checked against the command after the loop, because the
// command may come last.
TCtlToolOptions ParseCtlToolArguments(const std::vector<std::string>& arguments) {
    TCtlToolOptions options;
    std::optional<std::string> command;
    std::vector<std::string> given;
    TArgumentScanner scanner(arguments);
    while (!scanner.Done()) {
        if (!scanner.AtOption()) {
            std::string positional = scanner.TakePositional();
            if (command) throw EUsageError("unexpected argument '" + positional + "'");
            const auto known = ControlCommandFromName(positional);
            if (!known) throw EUsageError("unknown command '" + positional + "'");
            options.Command = *known;
            command = positional;
            continue;
        }
        std::string option = scanner.TakeOption();
        if (option == "-h") option = "--help";
        if (option == "--") continue;
        if (option == "--help") {
            options.Help = true;
            return options;
        }
        given.push_back(option);
        if (option == "--timeout") {
            options.Timeout = std::chrono::seconds(ParseInt32Option(option, scanner.TakeValue(option), 1, 86400));
        } else if (option == "--xml") {
            scanner.ExpectNoValue(option);
            options.Xml = true;
        } else if (option == "--file") {
            options.SettingsFile = scanner.TakeValue(option);
        } else if (option == "--set") {
            // Each edit is tried on a throwaway TSettings now, so a bad edit stops the parse
            // before the service is contacted.
            options.Edits.push_back(scanner.TakeValue(option));
            TSettings trial;
            ApplySettingEdit(trial, options.Edits.back());
        } else if (option == "--skip") {
            options.Skip = ParseInt32Option(option, scanner.TakeValue(option), 0, kMaxInt32);
        } else if (option == "--all") {
            scanner.ExpectNoValue(option);
            options.All = true;
        } else if (option == "--tsv") {
            scanner.ExpectNoValue(option);
            options.Tsv = true;
        } else {
            throw EUsageError("unknown option '" + option + "'");
        }
    }
    if (!command) throw EUsageError("no command given");
    // --timeout fits every command. Unknown options have already raised, so the last line only
    // sees --skip, --all and --tsv.
    const auto allowed = [&options](const std::string& option) {
        if (option == "--timeout") return true;
        if (option == "--xml") return options.Command == TControlCommand::ccGetConfig;
        if (option == "--file" || option == "--set") return options.Command == TControlCommand::ccSetConfig;
        return options.Command == TControlCommand::ccGetEvents;  // --skip, --all, --tsv
    };
    for (const std::string& option : given)
        if (!allowed(option)) throw EUsageError(option + " does not apply to " + *command);
    if (options.Command == TControlCommand::ccSetConfig && !options.SettingsFile && options.Edits.empty())
        throw EUsageError("setconfig needs --file or --set");
    return options;
}

// Accepts a bare settings element, or any document whose root has a settings child, such as a
// setconfig request or a saved getconfig --xml answer. The buffer is parsed with its explicit
// length.
TSettings SettingsFromDocument(std::string_view xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
    if (!result) throw Exception(std::string("The settings document is no XML: ") + result.description());
    pugi::xml_node root = document.document_element();
    const pugi::xml_node element = std::string_view(root.name()) == "settings" ? root : root.child("settings");
    if (!element) throw Exception("The settings document holds no settings element");
    TSettings settings;
    XmlToSettings(element, settings);
    return settings;
}

// Labels are padded to 27 characters so the values line up. 'Database:' is 9 characters and gets
// 18 spaces; the longest, 'Incremental crawl running:', gets one.
void WriteRuntimeInfo(std::ostream& out, const TRuntimeInfo& info) {
    const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
    const std::vector<std::pair<const char*, std::string>> lines{
        {"Account", info.CurrentUserName},
        {"Last complete crawl", LocaleDateTimeText(info.LastCompleteCrawl, "never")},
        {"Next complete crawl", LocaleDateTimeText(info.SchedCompleteCrawl, "not scheduled")},
        {"Complete crawl running", yesNo(info.CompleteCrawlInProgress)},
        {"Last incremental crawl", LocaleDateTimeText(info.LastIncrementalCrawl, "never")},
        {"Next incremental crawl", LocaleDateTimeText(info.SchedIncrementalCrawl, "not scheduled")},
        {"Incremental crawl running", yesNo(info.IncrementalCrawlInProgress)},
        {"Database", info.DbName},
        {"Database size", FormatByteSize(info.DbSize)},
    };
    for (const auto& [label, value] : lines) {
        const std::string text = std::string(label) + ":";
        out << text << std::string(27 - text.size(), ' ') << PrintableText(value) << '\n';
    }
}

// TSV rows keep the raw type number and text for WriteTsvLine. Readable lines pad the level to 11
// characters, the length of 'Information', so messages start in one column.
void WriteEvents(std::ostream& out, const std::vector<TControlEvent>& events, bool tsv) {
    for (const TControlEvent& event : events) {
        if (tsv) {
            WriteTsvLine(out, {IsoDateTimeText(event.Ts), std::to_string(event.Type), event.Text});
            continue;
        }
        std::string level = LevelName(event.Type);
        level.resize(std::max<std::size_t>(level.size(), 11), ' ');
        out << LocaleDateTimeText(event.Ts, "-") << "  " << level << "  " << PrintableText(event.Text) << '\n';
    }
}

// Parse errors print a hint and return 2 before anything is sent, --help prints the usage and
// returns 0, and an empty caller is replaced by CallControlPipe. EUsageError is caught ahead of
// std::exception, so a usage problem found while running still exits 2.
int RunCtlTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const TControlCaller& call) {
    TCtlToolOptions options;
    try {
        options = ParseCtlToolArguments(arguments);
    } catch (const EUsageError& error) {
        err << "findlark-ctl: " << error.what() << "\nTry 'findlark-ctl --help'.\n";
        return kExitUsage;
    }
    if (options.Help) {
        out << kCtlToolUsage;
        return kExitOk;
    }
    try {
        const int status = TCtlRun(options, out, err, call ? call : DefaultCaller()).Run();
        // Flushed so the output is written before the status is returned.
        out.flush();
        return status;
    } catch (const EUsageError& error) {
        err << "findlark-ctl: " << error.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& error) {
        err << "findlark-ctl: " << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace findlark::tools
