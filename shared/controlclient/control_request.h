#pragma once
// The request documents of the control socket: root `request` with the `command`
// element, and the payload some commands carry (UTF-8 XML with a declaration).

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/common/settings.h"

namespace findlark {

enum class TControlCommand {
    ccGetConfig,
    ccSetConfig,
    ccStartCrawl,
    ccStopCrawl,
    ccCleanupDb,
    ccGetEvents,
    ccClrEvents,
};

// "getconfig", "setconfig", ...: the names the service compares exactly.
const char* ControlCommandName(TControlCommand command);
// The command of a name (exact comparison); nothing for any other text.
std::optional<TControlCommand> ControlCommandFromName(std::string_view name);

// A request whose root holds the command; the filler, when given, may add elements
// under the root after it.
std::string BuildControlRequest(TControlCommand command, const std::function<void(pugi::xml_node root)>& filler = {});

// setconfig with a `settings` element written by SettingsToXml.
std::string BuildSetConfigRequest(const TSettings& settings);
// getevents; with a skip, a `skip` element holding the number of newest events to pass.
std::string BuildGetEventsRequest(std::optional<std::int32_t> skip = std::nullopt);

}  // namespace findlark
