#pragma once
// The administration commands of the control pipe. Each handler appends its payload
// to the answer element; an error it raises becomes the answer's status.

#include <functional>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace findlark::db {
class TTransaction;
}

namespace findlark::indexer {

using TCommandAction = std::function<void(pugi::xml_node& answer)>;

// The answer document of a command: its payload, then status "OK"; or, when the
// action raises, the status with the error's message, logged as "Command failed: ".
std::string XmlProcessCommand(const TCommandAction& action);

// An answer holding only a status.
std::string StatusAnswer(const std::string& text);

void XmlProcessGetConfig(const pugi::xml_document& request, pugi::xml_node& answer);
void XmlProcessSetConfig(const pugi::xml_document& request, pugi::xml_node& answer);
void XmlProcessStartCrawl(const pugi::xml_document& request, pugi::xml_node& answer);
void XmlProcessStopCrawl(const pugi::xml_document& request, pugi::xml_node& answer);
void XmlProcessDbCleanup(const pugi::xml_document& request, pugi::xml_node& answer, db::TTransaction& transaction);
void XmlProcessGetEvents(const pugi::xml_document& request, pugi::xml_node& answer, db::TTransaction& transaction);
void XmlProcessClrEvents(const pugi::xml_document& request, pugi::xml_node& answer, db::TTransaction& transaction);

// Runs the command the request names; false for a name outside the seven.
bool RunCommand(const std::string& name, const pugi::xml_document& request, db::TTransaction& transaction,
                std::string& answer);

}  // namespace findlark::indexer
