#pragma once
// findlark-ctl: the control commands of the service from a terminal, one subcommand
// each. The program's main() only hands its arguments and streams to RunCtlTool.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shared/controlclient/control_answer.h"
#include "shared/controlclient/control_request.h"
#include "shared/controlclient/control_transport.h"

namespace findlark::tools {

extern const char* const kCtlToolUsage;

// Events per getevents page, as the service sends them.
inline constexpr std::int32_t kEventPageSize = 100;

struct TCtlToolOptions {
    bool Help = false;
    TControlCommand Command = TControlCommand::ccGetConfig;
    std::chrono::milliseconds Timeout = kControlPipeTimeout;
    bool Xml = false;                          // getconfig
    std::optional<std::string> SettingsFile;   // setconfig
    std::vector<std::string> Edits;            // setconfig, "Field=value"
    std::optional<std::int32_t> Skip;          // getevents
    bool All = false;                          // getevents
    bool Tsv = false;                          // getevents
};

// Raises EUsageError with the reason for a command line it cannot follow; the edits
// of setconfig are checked here already.
TCtlToolOptions ParseCtlToolArguments(const std::vector<std::string>& arguments);

// The settings element of a document: the root itself when it is `settings`, else
// the root's `settings` child (a setconfig request, a getconfig answer). Raises
// Exception when the text is no XML or holds no such element.
TSettings SettingsFromDocument(std::string_view xml);

void WriteRuntimeInfo(std::ostream& out, const TRuntimeInfo& info);
// Readable: time, level and message per line. TSV: time (ISO), type number, message.
void WriteEvents(std::ostream& out, const std::vector<TControlEvent>& events, bool tsv);

// One transaction on the control socket; CallControlPipe outside tests.
using TControlCaller = std::function<std::string(const std::string& request, std::chrono::milliseconds timeout)>;

// The whole program: 0 on success, 1 when the service cannot be reached or answers
// with a failure (every status other than "OK" goes to err), 2 for a command line it
// cannot follow.
int RunCtlTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const TControlCaller& call = {});

}  // namespace findlark::tools
