/*
 * Decodes search and browse reply bodies into rows. A body that is an error reply becomes
 * ESearchServerError; any other body is inflated in place. The value stream must then start with
 * version 1, and every list must be preceded by its field count, which must equal the number of
 * values its row reader takes. Which lists a browse reply holds depends on the request's HostId
 * and FolderId. Any data left after the last expected value is an ESearchReplyError.
 */
#include "shared/searchclient/search_reply.h"

#include "shared/common/zstream.h"
#include "shared/searchclient/search_errors.h"
#include "shared/valuestream/reply_body.h"
#include "shared/valuestream/value_stream_reader.h"

namespace findlark {
namespace {

constexpr std::int32_t kStreamVersion = 1;
constexpr std::int32_t kSearchFields = 7;
constexpr std::int32_t kComputerFields = 4;
constexpr std::int32_t kFileFields = 2;
constexpr std::int32_t kFolderFields = 4;

// The inflated value stream of a result body.
TBytes Inflate(TBytes body) {
    // The error check comes before decompression, so an error reply is never inflated.
    if (IsErrorReply(body)) throw ESearchServerError(ErrorReplyText(body));
    DecompressStream(body);
    return body;
}

void ExpectVersion(TValueStreamReader& reader) {
    if (reader.ReadInteger() != kStreamVersion) throw ESearchReplyError("Unsupported stream version");
}

void ExpectFields(TValueStreamReader& reader, std::int32_t fields) {
    if (reader.ReadInteger() != fields) throw ESearchReplyError("Unexpected number of fields");
}

// Field count, list start, one row per call of readRow until the list end.
template <class TRow, class TReadRow>
std::vector<TRow> ReadList(TValueStreamReader& reader, std::int32_t fields, TReadRow readRow) {
    // Only the declared count is checked; readRow must take exactly that many values, or every
    // later read is out of step.
    ExpectFields(reader, fields);
    reader.ReadListBegin();
    std::vector<TRow> rows;
    while (!reader.EndOfList()) rows.push_back(readRow());
    reader.ReadListEnd();
    return rows;
}

void ExpectEnd(const TValueStreamReader& reader) {
    if (!reader.AtEnd()) throw ESearchReplyError("Unexpected data after the end of the reply");
}

}  // namespace

// "PC", "docs", "a.txt" give PC\docs\a.txt; a Path of "docs\" adds no second backslash; an empty
// Path gives PC\a.txt.
std::string TSearchResultRow::FullName() const {
    std::string name = Computer + "\\" + Path;
    if (!Path.empty() && !Path.ends_with('\\')) name += '\\';
    return name + Name;
}

std::vector<TSearchResultRow> ReadSearchReply(TBytes body) {
    const TBytes stream = Inflate(std::move(body));
    TValueStreamReader reader(stream);
    ExpectVersion(reader);
    // Seven reads per row, matching kSearchFields.
    auto rows = ReadList<TSearchResultRow>(reader, kSearchFields, [&reader] {
        TSearchResultRow row;
        row.Path = reader.ReadString();
        row.Name = reader.ReadString();
        row.Size = reader.ReadInt64();
        row.Date = reader.ReadDate();
        row.Attributes = static_cast<std::uint32_t>(reader.ReadInteger());
        row.Computer = reader.ReadString();
        // Any nonzero value counts as alive.
        row.Alive = reader.ReadInteger() != 0;
        return row;
    });
    ExpectEnd(reader);
    return rows;
}

TBrowseReply ReadBrowseReply(TBytes body, const TBrowseParams& params) {
    const TBytes stream = Inflate(std::move(body));
    TValueStreamReader reader(stream);
    ExpectVersion(reader);
    TBrowseReply reply;
    reply.Computers = ReadList<TBrowseComputer>(reader, kComputerFields, [&reader] {
        TBrowseComputer computer;
        computer.Id = reader.ReadInteger();
        computer.Name = reader.ReadString();
        computer.LastScan = reader.ReadDate();
        computer.Alive = reader.ReadInteger() != 0;
        return computer;
    });
    // The folder path and its files come only when both a host and a folder are chosen (neither is
    // -1), and they come before the folder list.
    if (params.HostId != -1 && params.FolderId != -1) {
        reply.FolderPath = reader.ReadString();
        reply.Files = ReadList<TBrowseFile>(reader, kFileFields, [&reader] {
            TBrowseFile file;
            file.Name = reader.ReadString();
            file.Size = reader.ReadInt64();
            return file;
        });
    }
    // The folder list follows whenever a host is chosen, with or without a folder.
    if (params.HostId != -1) {
        reply.Folders = ReadList<TBrowseFolder>(reader, kFolderFields, [&reader] {
            TBrowseFolder folder;
            folder.HostId = reader.ReadInteger();
            folder.FolderId = reader.ReadInteger();
            folder.Name = reader.ReadString();
            folder.ParentId = reader.ReadInteger();
            return folder;
        });
    }
    ExpectEnd(reader);
    return reply;
}

}  // namespace findlark
