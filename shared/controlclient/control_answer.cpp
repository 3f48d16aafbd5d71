/*
 * Parses one control-socket answer with pugixml and reads its parts on demand: the statuses, the
 * settings and runtime information of getconfig, and the events of getevents. The document lives
 * as long as the object, and every reader starts from its root element.
 */
#include "shared/controlclient/control_answer.h"

#include "shared/common/settings_xml.h"
#include "shared/common/xml_fields.h"

namespace findlark {

TControlAnswer::TControlAnswer(std::string_view xml) {
    const pugi::xml_parse_result result =
        FDocument.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    // The input is read as UTF-8 whatever its declaration says, and pugixml's description of the
    // failure follows the prefix.
    if (!result) throw EControlAnswerError(std::string("Malformed answer: ") + result.description());
    if (!Root()) throw EControlAnswerError("Malformed answer: no root element");
}

std::vector<std::string> TControlAnswer::Statuses() const {
    std::vector<std::string> statuses;
    for (const pugi::xml_node& status : Root().children("status")) statuses.push_back(xml_fields::Text(status));
    return statuses;
}

std::string TControlAnswer::Status() const {
    const pugi::xml_node status = Root().child("status");
    if (!status) throw EControlAnswerError("Unable to locate the reply status");
    return xml_fields::Text(status);
}

std::optional<TSettings> TControlAnswer::Settings() const {
    const pugi::xml_node element = Root().child("settings");
    if (!element) return std::nullopt;
    TSettings settings;
    XmlToSettings(element, settings);
    return settings;
}

std::optional<TRuntimeInfo> TControlAnswer::RuntimeInfo() const {
    const pugi::xml_node element = Root().child("runtimeinfo");
    if (!element) return std::nullopt;
    TRuntimeInfo info;
    XmlToRuntimeInfo(element, info);
    return info;
}

std::vector<TControlEvent> TControlAnswer::Events() const {
    std::vector<TControlEvent> events;
    // Without an events element, child returns a null node whose children are empty, so the result
    // is an empty vector rather than an error.
    for (const pugi::xml_node& item : Root().child("events").children("item")) {
        // A missing type attribute reads as 0 and a missing time as 0.
        events.push_back({xml_fields::DateAttr(item, "ts"), xml_fields::IntAttr(item, "type", 0), xml_fields::Text(item)});
    }
    return events;
}

}  // namespace findlark
