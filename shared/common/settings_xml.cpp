// The `settings` element: children and attributes in the order the console and the
// indexer both expect.
#include "shared/common/settings_xml.h"

#include "shared/common/xml_fields.h"

namespace findlark {

using namespace xml_fields;

// Appends the children in one fixed order (logon, indexing, filetypes, computers, folders,
// schedule with its three crawl children, ping) and writes every attribute even when it holds 0 or
// empty text, so the printed text for a given record is always the same.
void SettingsToXml(const TSettings& s, pugi::xml_node parent) {
    pugi::xml_node logon = parent.append_child("logon");
    SetAttr(logon, "domain", s.LogonDomain);
    SetAttr(logon, "username", s.LogonUserName);
    SetAttr(logon, "password", s.LogonPassword);

    SetIntAttr(parent.append_child("indexing"), "threads", s.NumOfThreads);

    pugi::xml_node filetypes = parent.append_child("filetypes");
    SetIntAttr(filetypes, "mode", s.FileTypesToBeIndexedMode);
    // The list fields go out as element text, not as attributes, and the comma text is written as
    // it stands, so quotes inside it reach the reader unchanged.
    SetText(filetypes, s.FileTypesToBeIndexedList);

    pugi::xml_node computers = parent.append_child("computers");
    SetIntAttr(computers, "mode", s.ComputersToBeIndexedMode);
    SetText(computers, s.ComputersToBeIndexedList);

    pugi::xml_node folders = parent.append_child("folders");
    SetIntAttr(folders, "shared-mode", s.SharedFoldersToBeIndexed);
    SetIntAttr(folders, "mode", s.FoldersToBeIndexedMode);
    SetText(folders, s.FoldersToBeIndexedList);

    pugi::xml_node schedule = parent.append_child("schedule");
    pugi::xml_node complete = schedule.append_child("crawl-complete");
    SetIntAttr(complete, "multiplier", s.CompleteCrawlMultiplier);
    // Each interval is element text made by std::to_string while its multiplier is an attribute;
    // the reader parses that text with IntText, so the two must stay in this split.
    SetText(complete, std::to_string(s.CompleteCrawlInterval));
    pugi::xml_node incremental = schedule.append_child("crawl-incremental");
    SetIntAttr(incremental, "multiplier", s.IncrementalCrawlMultiplier);
    SetText(incremental, std::to_string(s.IncrementalCrawlInterval));
    pugi::xml_node persistence = schedule.append_child("crawl-persistence");
    SetIntAttr(persistence, "multiplier", s.PersistenceMultiplier);
    SetText(persistence, std::to_string(s.PersistenceInterval));

    pugi::xml_node ping = parent.append_child("ping");
    SetIntAttr(ping, "method", s.PingMethod);
    SetIntAttr(ping, "interval", s.PingInterval);
    SetIntAttr(ping, "timeout", s.PingTimeOut);
    SetIntAttr(ping, "retries", s.PingRetries);
}

// Empties the six string fields first, so a missing logon or list element leaves them empty;
// numeric fields are set only inside the block for their element and otherwise keep their old
// values.
void XmlToSettings(const pugi::xml_node& element, TSettings& s) {
    s.LogonDomain.clear();
    s.LogonUserName.clear();
    s.LogonPassword.clear();
    s.FileTypesToBeIndexedList.clear();
    s.ComputersToBeIndexedList.clear();
    s.FoldersToBeIndexedList.clear();

    // A pugi node that was not found converts to false, so each block runs only when its element
    // is present.
    if (const pugi::xml_node logon = element.child("logon")) {
        s.LogonDomain = Attr(logon, "domain");
        s.LogonUserName = Attr(logon, "username");
        s.LogonPassword = Attr(logon, "password");
    }
    if (const pugi::xml_node indexing = element.child("indexing"))
        s.NumOfThreads = IntAttr(indexing, "threads", 0);
    if (const pugi::xml_node filetypes = element.child("filetypes")) {
        s.FileTypesToBeIndexedMode = IntAttr(filetypes, "mode", 0);
        s.FileTypesToBeIndexedList = Text(filetypes);
    }
    if (const pugi::xml_node computers = element.child("computers")) {
        s.ComputersToBeIndexedMode = IntAttr(computers, "mode", 0);
        s.ComputersToBeIndexedList = Text(computers);
    }
    if (const pugi::xml_node folders = element.child("folders")) {
        s.SharedFoldersToBeIndexed = IntAttr(folders, "shared-mode", 0);
        s.FoldersToBeIndexedMode = IntAttr(folders, "mode", 0);
        s.FoldersToBeIndexedList = Text(folders);
    }
    // The crawl children are looked up only under schedule; a crawl-complete placed directly under
    // settings is ignored.
    if (const pugi::xml_node schedule = element.child("schedule")) {
        if (const pugi::xml_node complete = schedule.child("crawl-complete")) {
            s.CompleteCrawlMultiplier = IntAttr(complete, "multiplier", 0);
            // Defaults differ per field: `<crawl-complete>abc</crawl-complete>` gives interval 24
            // and multiplier 0.
            s.CompleteCrawlInterval = IntText(complete, 24);
        }
        if (const pugi::xml_node incremental = schedule.child("crawl-incremental")) {
            s.IncrementalCrawlMultiplier = IntAttr(incremental, "multiplier", 0);
            s.IncrementalCrawlInterval = IntText(incremental, 3);
        }
        if (const pugi::xml_node persistence = schedule.child("crawl-persistence")) {
            // Persistence is the one multiplier that defaults to 2;
            // `<crawl-persistence>5</crawl-persistence>` gives multiplier 2, interval 5.
            s.PersistenceMultiplier = IntAttr(persistence, "multiplier", 2);
            s.PersistenceInterval = IntText(persistence, 2);
        }
    }
    // Each ping attribute falls back to 0 on its own; `<ping timeout='250'/>` gives timeout 250
    // and retries 0.
    if (const pugi::xml_node ping = element.child("ping")) {
        s.PingMethod = IntAttr(ping, "method", 0);
        s.PingInterval = IntAttr(ping, "interval", 0);
        s.PingTimeOut = IntAttr(ping, "timeout", 0);
        s.PingRetries = IntAttr(ping, "retries", 0);
    }
}

}  // namespace findlark
