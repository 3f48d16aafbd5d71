/*
 * Maps commands to their wire names and back through one table. Builds request documents as a
 * UTF-8 declaration, then the root request with its command element first, then whatever the
 * filler adds. The setconfig and getevents builders are fillers on that same path.
 */
#include "shared/controlclient/control_request.h"

#include <array>
#include <sstream>
#include <utility>

#include "shared/common/settings_xml.h"

namespace findlark {
namespace {

constexpr std::array<std::pair<TControlCommand, const char*>, 7> kNames{{
    {TControlCommand::ccGetConfig, "getconfig"},
    {TControlCommand::ccSetConfig, "setconfig"},
    {TControlCommand::ccStartCrawl, "startcrawl"},
    {TControlCommand::ccStopCrawl, "stopcrawl"},
    {TControlCommand::ccCleanupDb, "cleanupdb"},
    {TControlCommand::ccGetEvents, "getevents"},
    {TControlCommand::ccClrEvents, "clrevents"},
}};

}  // namespace

const char* ControlCommandName(TControlCommand command) {
    for (const auto& [value, name] : kNames)
        if (value == command) return name;
    // A value not in the table, such as one cast from an integer, gives an empty name.
    return "";
}

std::optional<TControlCommand> ControlCommandFromName(std::string_view name) {
    for (const auto& [value, text] : kNames)
        if (name == text) return value;
    return std::nullopt;
}

std::string BuildControlRequest(TControlCommand command, const std::function<void(pugi::xml_node root)>& filler) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child("request");
    root.append_child("command").text().set(ControlCommandName(command));
    // The filler runs after the command element is added, so its elements always follow command in
    // the output.
    if (filler) filler(root);
    std::ostringstream out;
    // Raw format writes no indentation or line breaks.
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(out).str();
}

// The settings are captured by reference; the filler runs inside BuildControlRequest, before it
// returns.
std::string BuildSetConfigRequest(const TSettings& settings) {
    return BuildControlRequest(TControlCommand::ccSetConfig,
                               [&settings](pugi::xml_node root) { SettingsToXml(settings, root.append_child("settings")); });
}

std::string BuildGetEventsRequest(std::optional<std::int32_t> skip) {
    return BuildControlRequest(TControlCommand::ccGetEvents, [skip](pugi::xml_node root) {
        // An empty optional writes no skip element, while a skip of zero is still written as 0.
        if (skip) root.append_child("skip").text().set(std::to_string(*skip).c_str());
    });
}

}  // namespace findlark
