#pragma once
// Reply bodies of the search socket as a server writes them, for the tests of the
// readers and of the programs that show the replies.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/bytes.h"
#include "shared/common/zstream.h"
#include "shared/searchclient/search_reply.h"
#include "shared/searchclient/search_request.h"
#include "shared/valuestream/value_stream_writer.h"

namespace findlark::testsupport {

using TWriteValues = std::function<void(TValueStreamWriter&)>;

// The values as an uncompressed value stream.
inline TBytes RawStream(const TWriteValues& write) {
    TBytes bytes;
    TValueStreamWriter writer(bytes);
    write(writer);
    writer.Flush();
    return bytes;
}

inline TBytes Compressed(TBytes raw) {
    CompressStream(raw);
    return raw;
}

// A reply body: the values, compressed.
inline TBytes ReplyBody(const TWriteValues& write) { return Compressed(RawStream(write)); }

inline void WriteSearchRow(TValueStreamWriter& writer, const TSearchResultRow& row) {
    writer.WriteString(row.Path);
    writer.WriteString(row.Name);
    writer.WriteInt64(row.Size);
    writer.WriteDate(row.Date);
    writer.WriteInteger(static_cast<std::int32_t>(row.Attributes));
    writer.WriteString(row.Computer);
    writer.WriteInteger(row.Alive ? 1 : 0);
}

// A search reply; another version or field count makes a reply the readers refuse.
inline TBytes SearchBody(const std::vector<TSearchResultRow>& rows, std::int32_t version = 1,
                         std::int32_t fields = 7) {
    return ReplyBody([&](TValueStreamWriter& writer) {
        writer.WriteInteger(version);
        writer.WriteInteger(fields);
        writer.WriteListBegin();
        for (const TSearchResultRow& row : rows) WriteSearchRow(writer, row);
        writer.WriteListEnd();
    });
}

// A browse reply with the parts the ids of the request ask for.
inline TBytes BrowseBody(const TBrowseReply& reply, const TBrowseParams& params, std::int32_t fileFields = 2) {
    return ReplyBody([&](TValueStreamWriter& writer) {
        writer.WriteInteger(1);
        writer.WriteInteger(4);
        writer.WriteListBegin();
        for (const TBrowseComputer& computer : reply.Computers) {
            writer.WriteInteger(computer.Id);
            writer.WriteString(computer.Name);
            writer.WriteDate(computer.LastScan);
            writer.WriteInteger(computer.Alive ? 1 : 0);
        }
        writer.WriteListEnd();
        if (params.HostId != -1 && params.FolderId != -1) {
            writer.WriteString(reply.FolderPath.value_or(""));
            writer.WriteInteger(fileFields);
            writer.WriteListBegin();
            for (const TBrowseFile& file : reply.Files) {
                writer.WriteString(file.Name);
                writer.WriteInt64(file.Size);
            }
            writer.WriteListEnd();
        }
        if (params.HostId != -1) {
            writer.WriteInteger(4);
            writer.WriteListBegin();
            for (const TBrowseFolder& folder : reply.Folders) {
                writer.WriteInteger(folder.HostId);
                writer.WriteInteger(folder.FolderId);
                writer.WriteString(folder.Name);
                writer.WriteInteger(folder.ParentId);
            }
            writer.WriteListEnd();
        }
    });
}

}  // namespace findlark::testsupport
