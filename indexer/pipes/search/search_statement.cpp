/*
 * Builds the SQL of a search. ReadSearchParams reads and normalises the attributes and texts of
 * the params node. BuildSearchStatement picks the select for the mode, adds the alive, size, date
 * and extension filters and the sort, and collects the named parameters. The result is a list of
 * lines plus name and value pairs, which the caller adds to one query and binds as text. Numbers
 * go into the SQL text directly. Dates and an extension guessed from the query are inlined through
 * Quoted.
 */
#include "indexer/pipes/search/search_statement.h"

#include <pugixml.hpp>

#include <cmath>

#include "shared/searchclient/extension_list.h"
#include "platform/errors.h"
#include "platform/text_case.h"
#include "indexer/pipes/search/request_attributes.h"
#include "shared/common/datetime_text.h"

namespace findlark::indexer {
namespace {

// A value whose whole-day part is 0 or less counts as unset, so the default of 0 means no date
// bound.
bool DaySet(TDateTime value) { return std::trunc(value) > 0; }

// Wraps text in single quotes and doubles each quote inside, so it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// A bound of 0 or less is unset. With both bounds set the test is an inclusive BETWEEN. A single
// bound gives a strict comparison, so sizefrom=100 alone yields FILE_SIZE > 100, which leaves out
// 100 itself.
void AddSizeLine(const TSearchRequest& p, std::vector<std::string>& lines) {
    if (p.SizeFrom > 0 && p.SizeTo > 0)
        lines.push_back("AND FILE_SIZE BETWEEN " + std::to_string(p.SizeFrom) + " AND " + std::to_string(p.SizeTo));
    else if (p.SizeFrom > 0)
        lines.push_back("AND FILE_SIZE > " + std::to_string(p.SizeFrom));
    else if (p.SizeTo > 0)
        lines.push_back("AND FILE_SIZE < " + std::to_string(p.SizeTo));
}

// The same choice as for sizes, made on the bounds that ReadSearchParams widened to whole days.
void AddDateLine(const TSearchRequest& p, std::vector<std::string>& lines) {
    const bool from = DaySet(p.MDateFrom);
    const bool to = DaySet(p.MDateTo);
    if (from && to)
        lines.push_back("AND FILE_DATE BETWEEN " + Quoted(DateTimeToSqlText(p.MDateFrom)) + " AND " +
                        Quoted(DateTimeToSqlText(p.MDateTo)));
    else if (from)
        lines.push_back("AND FILE_DATE > " + Quoted(DateTimeToSqlText(p.MDateFrom)));
    else if (to)
        lines.push_back("AND FILE_DATE < " + Quoted(DateTimeToSqlText(p.MDateTo)));
}

void AddExtensionLine(const TSearchRequest& p, TSearchStatement& statement) {
    // An explicit list that yields any names becomes an IN list of parameters; for two extensions
    // the line is AND FILE_EXTN IN (:EXT0, :EXT1).
    const std::vector<std::string> extensions = ParseExtensionList(p.Extensions);
    if (!extensions.empty()) {
        std::string line = "AND FILE_EXTN IN (";
        for (std::size_t i = 0; i < extensions.size(); ++i) {
            const std::string name = "EXT" + std::to_string(i);
            line += (i > 0 ? ", :" : ":") + name;
            statement.Params.emplace_back(name, extensions[i]);
        }
        statement.Lines.push_back(line + ")");
        return;
    }
    // Without a list, the extension is the query text after its last dot, unless a backslash or
    // colon follows that dot. So *.TXT gives FILE_EXTN = 'TXT', A.B\C gives none, and a trailing
    // dot gives none.
    const std::size_t dot = p.Query.rfind('.');
    if (dot == std::string::npos || p.Query.find_first_of("\\:", dot) != std::string::npos) return;
    const std::string extension = p.Query.substr(dot + 1);
    if (!extension.empty()) statement.Lines.push_back("AND FILE_EXTN = " + Quoted(extension));
}

// Called only for the file halves of modes 0 and 2; folder rows get no size, date or extension
// filter.
void AddFileFilters(const TSearchRequest& p, TSearchStatement& statement) {
    AddSizeLine(p, statement.Lines);
    AddDateLine(p, statement.Lines);
    AddExtensionLine(p, statement);
}

}  // namespace

TSearchRequest ReadSearchParams(const pugi::xml_node& params) {
    TSearchRequest p;
    p.Limit = IntAttribute(params, "limit", 25);
    p.Skip = IntAttribute(params, "skip", 0);
    p.Mode = IntAttribute(params, "mode", 0);
    p.Sort = IntAttribute(params, "sort", 0);
    p.Active = IntAttribute(params, "active", 0);
    p.SizeFrom = Int64Attribute(params, "sizefrom", 0);
    p.SizeTo = Int64Attribute(params, "sizeto", 0);
    p.MDateFrom = DateAttribute(params, "mdatefrom", 0);
    p.MDateTo = DateAttribute(params, "mdateto", 0);
    // A bound names a day: the whole of it.
    if (DaySet(p.MDateFrom)) p.MDateFrom = std::trunc(p.MDateFrom);
    // The upper bound becomes the last millisecond of its day, 86399999 of the 86400000 in a day,
    // so day 45000 ends at about 45000.999999988.
    if (DaySet(p.MDateTo)) p.MDateTo = std::trunc(p.MDateTo) + (86399999.0 / 86400000.0);
    const pugi::xml_node query = params.child("query");
    if (!query) throw Exception("No <query> node");
    const pugi::xml_node extensions = params.child("extensions");
    if (!extensions) throw Exception("No <extensions> node");
    // Upper-cased so that the LIKE against UPPER(FILE_NAME) or UPPER(NAME) ignores case, and so
    // that extensions are compared upper-cased.
    p.Query = UpperCase(query.text().get());
    p.Extensions = UpperCase(extensions.text().get());
    return p;
}

std::string NameMask(const std::string& query) {
    // Without wildcards the query becomes a substring match, so REPORT gives %REPORT%. With
    // wildcards the pattern must match the whole name: REP*.? gives REP%._.
    if (query.find_first_of("*?") == std::string::npos) return "%" + query + "%";
    std::string mask = query;
    for (char& c : mask) {
        if (c == '*') c = '%';
        if (c == '?') c = '_';
    }
    return mask;
}

TSearchStatement BuildSearchStatement(const TSearchRequest& p) {
    TSearchStatement s;
    auto& l = s.Lines;
    // Limit and skip are written as numbers; limit 25 with skip 50, for example, returns rows 51
    // to 75.
    const std::string first = "SELECT FIRST " + std::to_string(p.Limit) + " SKIP " + std::to_string(p.Skip);
    const std::string mask = NameMask(p.Query);
    // Only the value 1 turns the alive filter on; any other value leaves it off.
    const bool active = p.Active == 1;
    switch (p.Mode) {
        case 0:
            // The column order here is the one ProcessSearch reads by position, with the full path
            // from GET_FULL_PATH first.
            l = {first,
                 "(SELECT * FROM GET_FULL_PATH(FILES.FOLDER_ID)),",
                 "FILE_NAME, FILE_SIZE, FILE_DATE, FILE_ATTRS,",
                 "HOST_NAME, ALIVE FROM FILES INNER JOIN FOLDERS",
                 "ON FILES.FOLDER_ID = FOLDERS.ID INNER JOIN HOSTS",
                 "ON HOSTS.ID = FOLDERS.HOST_ID",
                 "WHERE (UPPER(FILE_NAME) LIKE :MASK)"};
            if (active) l.push_back("AND ALIVE = 1");
            AddFileFilters(p, s);
            // A sort value other than 0, 1 or 2 adds no ORDER BY.
            if (p.Sort == 0) l.push_back("ORDER BY FOLDER_ID");
            if (p.Sort == 1) l.push_back("ORDER BY FILE_NAME");
            if (p.Sort == 2) l.push_back("ORDER BY FILE_SIZE");
            s.Params.emplace_back("MASK", mask);
            break;
        case 1:
            // Folders are shaped as file rows: the parent folder's path, the name, size 0, the
            // current time as the date and 16 as the attributes.
            l = {first,
                 "(SELECT * FROM GET_FULL_PATH(FOLDERS.PARENT_ID)),",
                 "NAME AS FILE_NAME,",
                 "0 AS FILE_SIZE,",
                 "CURRENT_TIMESTAMP AS FILE_DATE, 16 AS FILE_ATTRS,",
                 "HOST_NAME, ALIVE",
                 "FROM FOLDERS INNER JOIN HOSTS",
                 "ON HOSTS.ID = FOLDERS.HOST_ID",
                 "WHERE (UPPER(NAME) LIKE :MASK)"};
            if (active) l.push_back("AND ALIVE = 1");
            if (p.Sort == 0) l.push_back("ORDER BY FOLDERS.ID");
            if (p.Sort == 1) l.push_back("ORDER BY NAME");
            s.Params.emplace_back("MASK", mask);
            break;
        case 2:
            // Files and folders are joined by UNION inside a derived table, so FIRST and SKIP page
            // over the combined rows. The eighth column, a folder id, is carried so that sort 0
            // can order by it.
            l = {first + " * FROM",
                 "(SELECT",
                 "(SELECT * FROM GET_FULL_PATH(FILES.FOLDER_ID)),",
                 "FILE_NAME, FILE_SIZE, FILE_DATE, FILE_ATTRS,",
                 "HOST_NAME, ALIVE, FOLDER_ID",
                 "FROM FILES INNER JOIN FOLDERS",
                 "ON FILES.FOLDER_ID = FOLDERS.ID INNER JOIN HOSTS",
                 "ON HOSTS.ID = FOLDERS.HOST_ID",
                 "WHERE (UPPER(FILE_NAME) LIKE :FILE_MASK)"};
            if (active) l.push_back("AND ALIVE = 1");
            // The size, date and extension filters apply only to the file half; the folder half
            // gets just the mask and the alive filter.
            AddFileFilters(p, s);
            for (const char* line : {"UNION", "SELECT", "(SELECT * FROM GET_FULL_PATH(FOLDERS.PARENT_ID)),",
                                     "NAME AS FILE_NAME,", "0 AS FILE_SIZE,",
                                     "CURRENT_TIMESTAMP AS FILE_DATE, 16 AS FILE_ATTRS,", "HOST_NAME, ALIVE, FOLDERS.ID",
                                     "FROM FOLDERS INNER JOIN HOSTS", "ON HOSTS.ID = FOLDERS.HOST_ID",
                                     "WHERE (UPPER(NAME) LIKE :FOLDER_MASK)"})
                l.push_back(line);
            if (active) l.push_back("AND ALIVE = 1");
            // Sorts by position within the union: 8 is the folder id, 2 the name, 3 the size.
            if (p.Sort == 0) l.push_back("ORDER BY 8");
            if (p.Sort == 1) l.push_back("ORDER BY 2");
            if (p.Sort == 2) l.push_back("ORDER BY 3");
            // Closes the derived table opened by the first line's * FROM.
            l.push_back(")");
            // The same mask is bound under two names, one for each half of the union.
            s.Params.emplace_back("FILE_MASK", mask);
            s.Params.emplace_back("FOLDER_MASK", mask);
            break;
        default:
            // Any mode outside 0 to 2.
            throw Exception("Invalid mode range");
    }
    return s;
}

}  // namespace findlark::indexer
