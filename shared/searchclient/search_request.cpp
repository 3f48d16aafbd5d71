/*
 * Builds the two request documents of the search socket as UTF-8 XML strings. Each builder first
 * calls StartRequest, which gives the document its declaration, a request root with a command
 * child and an empty params element, and returns params. The builder then fills params with
 * numeric attributes and, for srvsearch, two text children, and Serialise writes everything out on
 * one line. Text goes through ValidText before it reaches a node, so broken UTF-8 never enters the
 * document.
 */
#include "shared/searchclient/search_request.h"

#include <pugixml.hpp>

#include <sstream>

#include "platform/utf.h"
#include "shared/common/datetime_text.h"

namespace findlark {
namespace {

// The document with its declaration, the command and an empty params element.
pugi::xml_node StartRequest(pugi::xml_document& document, const char* command) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child("request");
    root.append_child("command").text().set(command);
    // The command is the text of its own child element, not an attribute; callers only ever fill
    // the returned params node.
    return root.append_child("params");
}

// XML cannot carry broken UTF-8: such sequences go out as U+FFFD.
std::string ValidText(const std::string& text) { return IsValidUtf8(text) ? text : Utf16ToUtf8(Utf8ToUtf16(text)); }

void AddTextChild(pugi::xml_node parent, const char* name, const std::string& text) {
    const std::string valid = ValidText(text);
    pugi::xml_node child = parent.append_child(name);
    // An empty text still leaves an empty element, so query and extensions are present in every
    // srvsearch request.
    if (!valid.empty()) child.append_child(pugi::node_pcdata).set_value(valid.c_str(), valid.size());
}

void AddNumber(pugi::xml_node element, const char* name, std::int64_t value) {
    // Written in decimal through to_string, so sizes beyond 32 bits such as 5000000000 go out
    // unchanged.
    element.append_attribute(name).set_value(std::to_string(value).c_str());
}

std::string Serialise(const pugi::xml_document& document) {
    std::ostringstream out;
    // format_raw adds no indentation or line breaks; the declaration node from StartRequest
    // becomes the first text of the output.
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(out).str();
}

}  // namespace

std::string BuildSearchRequest(const TSearchParams& params) {
    pugi::xml_document document;
    pugi::xml_node element = StartRequest(document, "srvsearch");
    AddNumber(element, "limit", params.Limit);
    AddNumber(element, "skip", params.Skip);
    AddNumber(element, "mode", params.Mode);
    AddNumber(element, "sort", params.Sort);
    AddNumber(element, "active", params.Active);
    // A bound is sent whenever the optional holds a value, even 0 or less; the builder does not
    // filter by value.
    if (params.SizeFrom) AddNumber(element, "sizefrom", *params.SizeFrom);
    if (params.SizeTo) AddNumber(element, "sizeto", *params.SizeTo);
    // Dates go out as XML date text; a TDateTime of 0 becomes 1899-12-30T00:00:00Z.
    if (params.MDateFrom) element.append_attribute("mdatefrom").set_value(DateTimeToXmlText(*params.MDateFrom).c_str());
    if (params.MDateTo) element.append_attribute("mdateto").set_value(DateTimeToXmlText(*params.MDateTo).c_str());
    AddTextChild(element, "query", params.Query);
    AddTextChild(element, "extensions", params.Extensions);
    return Serialise(document);
}

std::string BuildBrowseRequest(const TBrowseParams& params) {
    pugi::xml_document document;
    pugi::xml_node element = StartRequest(document, "srvbrowse");
    // Both ids are always written, including -1 for "none".
    AddNumber(element, "hostid", params.HostId);
    AddNumber(element, "folderid", params.FolderId);
    return Serialise(document);
}

}  // namespace findlark
