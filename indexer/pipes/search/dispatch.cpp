/*
 * Turns one XML request into a reply value stream. DispatchRequest parses the bytes, reads the
 * command element under the root and hands the document to ProcessSearch or ProcessBrowse. Both
 * write the stream version first, then one or more row lists through one writer on the reply
 * buffer. Each list is a field count followed by its rows. They compress the buffer only after the
 * writer is flushed and destroyed. Every query runs on the caller's transaction, and the caller is
 * left to commit or roll it back.
 */
#include "indexer/pipes/search/dispatch.h"

#include <pugixml.hpp>

#include <cstring>

#include "indexer/database/query.h"
#include "indexer/pipes/search/request_attributes.h"
#include "indexer/pipes/search/search_statement.h"
#include "platform/errors.h"
#include "shared/common/zstream.h"
#include "shared/valuestream/value_stream_writer.h"

namespace findlark::indexer {
namespace {

// Leads every search and browse reply, ahead of its first row list.
constexpr std::int32_t kStreamVersion = 1;

// A request without a params child raises here, before either process function reads any
// attribute.
pugi::xml_node ParamsOf(const pugi::xml_document& request) {
    const pugi::xml_node params = request.document_element().child("params");
    if (!params) throw Exception("No <params> node");
    return params;
}

// Writes the rows of an open query as a list; the list end is written also when
// reading a row fails, before the error goes on.
template <class TWriteRow>
void WriteRows(TValueStreamWriter& writer, db::TQuery& query, std::int32_t fields, TWriteRow writeRow) {
    // The count lets a reader know how many values each row holds, so it must equal the number of
    // writes made by writeRow.
    writer.WriteInteger(fields);
    writer.WriteListBegin();
    try {
        for (; !query.Eof(); query.Next()) writeRow();
    } catch (...) {
        writer.WriteListEnd();
        throw;
    }
    writer.WriteListEnd();
}

// The caller sets the SQL and parameters beforehand; this opens the query itself. A null
// PARENT_ID, which marks a top-level folder, is sent as 0.
void WriteFolders(TValueStreamWriter& writer, db::TQuery& folders) {
    folders.Open();
    WriteRows(writer, folders, 4, [&] {
        writer.WriteInteger(folders.AsInteger(0));
        writer.WriteInteger(folders.AsInteger(1));
        writer.WriteString(folders.AsString(2));
        writer.WriteInteger(folders.IsNull(3) ? 0 : folders.AsInteger(3));
    });
    folders.Close();
}

}  // namespace

bool DispatchRequest(const TBytes& request, TBytes& reply, db::TTransaction& transaction) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(request.data(), request.size());
    // A buffer with no root element, an empty one for example, is not an error: the caller then
    // sends no reply.
    if (parsed.status == pugi::status_no_document_element) return false;
    if (!parsed) throw Exception(std::string("Malformed XML: ") + parsed.description());
    const pugi::xml_node command = document.document_element().child("command");
    if (!command) throw Exception("Malformed request #1");
    const std::string name = command.text().get();
    if (name == "srvsearch")
        ProcessSearch(document, reply, transaction);
    else if (name == "srvbrowse")
        ProcessBrowse(document, reply, transaction);
    else
        throw Exception("Unknown command");
    return true;
}

void ProcessSearch(const pugi::xml_document& request, TBytes& reply, db::TTransaction& transaction) {
    const TSearchStatement statement = BuildSearchStatement(ReadSearchParams(ParamsOf(request)));
    // The lines are added to one query, and every named parameter is bound as text. This covers
    // the mask and any listed extensions.
    db::TQuery query(transaction);
    for (const std::string& line : statement.Lines) query.AddSQL(line);
    for (const auto& [name, value] : statement.Params) query.SetString(name, value);
    {
        // The writer is scoped so that it is flushed and destroyed before CompressStream rewrites
        // the reply buffer.
        TValueStreamWriter writer(reply);
        writer.WriteInteger(kStreamVersion);
        query.Open();
        // Seven values per row, read by position from the first seven columns every search mode
        // selects: full path, name, size, date, attributes, host name, alive flag.
        WriteRows(writer, query, 7, [&] {
            writer.WriteString(query.AsString(0));
            writer.WriteString(query.AsString(1));
            writer.WriteInt64(query.AsInt64(2));
            writer.WriteDate(query.AsDateTime(3));
            writer.WriteInteger(query.AsInteger(4));
            writer.WriteString(query.AsString(5));
            writer.WriteInteger(query.AsInteger(6));
        });
        query.Close();
        writer.Flush();
    }
    CompressStream(reply);
}

void ProcessBrowse(const pugi::xml_document& request, TBytes& reply, db::TTransaction& transaction) {
    const pugi::xml_node params = ParamsOf(request);
    // A missing or non-numeric id gives -1, which means none chosen; without a host, only the host
    // list is sent.
    const std::int32_t hostId = IntAttribute(params, "hostid", -1);
    const std::int32_t folderId = IntAttribute(params, "folderid", -1);
    {
        TValueStreamWriter writer(reply);
        writer.WriteInteger(kStreamVersion);

        db::TQuery hosts(transaction);
        hosts.SetSQL("SELECT ID, HOST_NAME, LAST_SCAN, ALIVE FROM HOSTS ORDER BY 2");
        hosts.Open();
        WriteRows(writer, hosts, 4, [&] {
            writer.WriteInteger(hosts.AsInteger(0));
            writer.WriteString(hosts.AsString(1));
            writer.WriteDate(hosts.AsDateTime(2));
            writer.WriteInteger(hosts.AsInteger(3));
        });
        hosts.Close();

        // With a host but no folder, the host's top-level folders follow the host list. With a
        // folder, the folder's path, its files and its subfolders follow, in that order.
        if (hostId != -1) {
            db::TQuery folders(transaction);
            if (folderId == -1) {
                folders.SetSQL(
                    "SELECT HOST_ID, ID, NAME, PARENT_ID FROM FOLDERS WHERE HOST_ID = :HOST_ID AND PARENT_ID IS NULL "
                    "ORDER BY 3");
            } else {
                db::TQuery path(transaction);
                path.SetSQL("SELECT FULL_PATH FROM GET_FULL_PATH_WITH_HOST(:FOLDER_ID)");
                path.SetInteger("FOLDER_ID", folderId);
                path.Open();
                // An id the path procedure returns no row for gives an empty path string, not an
                // error.
                writer.WriteString(path.Eof() ? std::string() : path.AsString(0));
                path.Close();

                db::TQuery files(transaction);
                files.SetSQL("SELECT FILE_NAME, FILE_SIZE FROM FILES WHERE FOLDER_ID = :FOLDER_ID");
                files.SetInteger("FOLDER_ID", folderId);
                files.Open();
                WriteRows(writer, files, 2, [&] {
                    writer.WriteString(files.AsString(0));
                    writer.WriteInt64(files.AsInt64(1));
                });
                files.Close();

                folders.SetSQL(
                    "SELECT HOST_ID, ID, NAME, PARENT_ID FROM FOLDERS WHERE HOST_ID = :HOST_ID AND PARENT_ID = "
                    ":FOLDER_ID ORDER BY 3");
                folders.SetInteger("FOLDER_ID", folderId);
            }
            // Bound after either SQL text is set, since both folder statements take HOST_ID.
            folders.SetInteger("HOST_ID", hostId);
            WriteFolders(writer, folders);
        }
        writer.Flush();
    }
    CompressStream(reply);
}

}  // namespace findlark::indexer
