// The `runtimeinfo` element: what the indexer reports about itself to the console.
#include <cstdint>

#include "shared/common/bool_text.h"
#include "shared/common/settings_xml.h"
#include "shared/common/xml_fields.h"

namespace findlark {

using namespace xml_fields;

// Each crawl element carries its last and scheduled dates as attributes and its in-progress flag
// as its text. XmlToRuntimeInfo reads back these element and attribute names.
void RuntimeInfoToXml(const TRuntimeInfo& info, pugi::xml_node parent) {
    SetText(parent.append_child("username"), info.CurrentUserName);

    pugi::xml_node complete = parent.append_child("crawl-complete");
    SetDateAttr(complete, "lastdone", info.LastCompleteCrawl);
    SetDateAttr(complete, "scheduled", info.SchedCompleteCrawl);
    SetText(complete, BoolToStr(info.CompleteCrawlInProgress));

    pugi::xml_node incremental = parent.append_child("crawl-incremental");
    SetDateAttr(incremental, "lastdone", info.LastIncrementalCrawl);
    SetDateAttr(incremental, "scheduled", info.SchedIncrementalCrawl);
    SetText(incremental, BoolToStr(info.IncrementalCrawlInProgress));

    pugi::xml_node database = parent.append_child("database");
    // The size travels as the signed reading of its 32 bits: 2 GiB and more appear negative.
    SetIntAttr(database, "size", static_cast<std::int32_t>(info.DbSize));
    SetText(database, info.DbName);
}

void XmlToRuntimeInfo(const pugi::xml_node& element, TRuntimeInfo& info) {
    // Only the two strings are reset first. Dates, flags and the size keep their earlier values
    // when their element is missing, so an element that lacks parts updates only what it holds.
    info.CurrentUserName.clear();
    info.DbName.clear();

    if (const pugi::xml_node username = element.child("username"))
        info.CurrentUserName = Text(username);
    if (const pugi::xml_node complete = element.child("crawl-complete")) {
        info.LastCompleteCrawl = DateAttr(complete, "lastdone");
        info.SchedCompleteCrawl = DateAttr(complete, "scheduled");
        info.CompleteCrawlInProgress = BoolText(complete);
    }
    if (const pugi::xml_node incremental = element.child("crawl-incremental")) {
        info.LastIncrementalCrawl = DateAttr(incremental, "lastdone");
        info.SchedIncrementalCrawl = DateAttr(incremental, "scheduled");
        info.IncrementalCrawlInProgress = BoolText(incremental);
    }
    if (const pugi::xml_node database = element.child("database")) {
        // Casting back to 32 unsigned bits undoes the signed reading of the writer, so a size
        // between 2 GiB and 4 GiB comes back positive. 0 is the fallback passed to IntAttr.
        info.DbSize = static_cast<std::uint32_t>(IntAttr(database, "size", 0));
        info.DbName = Text(database);
    }
}

}  // namespace findlark
