// The helper process: reads the credentials, then lists what the session asks for
// and streams each answer in chunks of whole records, one write per chunk. While the
// session is busy with a folder's entries, it lists the folder the walk will most
// likely ask for next and keeps that answer ready.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <climits>
#include <string>
#include <vector>

#include "indexer/smb/smb_client.h"
#include "indexer/smb/smb_helper_channel.h"
#include "indexer/smb/smb_session.h"
#include "indexer/smb/smb_url.h"
#include "indexer/smb/smb_wire.h"
#include "indexer/smb/walk_prediction.h"
#include "platform/utf.h"

namespace findlark::indexer {
namespace {

using smbwire::TFrameKind;
using smbwire::TFrameReader;
using smbwire::TFrameWriter;

// Exit statuses of the helper.
constexpr int kExitDone = 0;
constexpr int kExitProtocol = 2;

// Where the frames of an answer go: to the session at once, or into a buffer for an
// answer kept ready.
class TFrameSink {
public:
    virtual ~TFrameSink() = default;
    // False when the session is gone.
    virtual bool Send(const std::string& frame) = 0;
};

class TChannelSink : public TFrameSink {
public:
    explicit TChannelSink(TSmbHelperChannel& channel) : FChannel(channel) {}
    bool Send(const std::string& frame) override { return FChannel.Send(frame); }

private:
    TSmbHelperChannel& FChannel;
};

class TBufferSink : public TFrameSink {
public:
    bool Send(const std::string& frame) override {
        FFrames.push_back(frame);
        return true;
    }
    // Sends what was gathered; false when the session is gone.
    bool SendTo(TSmbHelperChannel& channel) const {
        return std::all_of(FFrames.begin(), FFrames.end(), [&](const std::string& frame) { return channel.Send(frame); });
    }

private:
    std::vector<std::string> FFrames;
};

// One answer: records gathered into chunks of one kind, each chunk sent in one write,
// then the end frame with the number of records.
class TAnswer {
public:
    TAnswer(TFrameSink& channel, TFrameKind kind) : FChannel(channel), FKind(kind) { StartChunk(); }

    TFrameWriter& Writer() noexcept { return FWriter; }

    // Counts the record just written; sends the chunk when it is full. False when
    // the session is gone.
    bool Added() {
        ++FChunkCount;
        ++FTotal;
        return FWriter.PayloadSize() < smbwire::kChunkTarget || SendChunk();
    }

    bool End() {
        if (FChunkCount > 0 && !SendChunk())
            return false;
        FWriter.Clear();
        FWriter.Begin(TFrameKind::fkEnd);
        FWriter.PutU32(FTotal);
        FWriter.Finish();
        return FChannel.Send(FWriter.Data());
    }

    // Drops whatever was gathered and reports the failure instead.
    bool Fail(int code, const std::string& text) {
        FWriter.Clear();
        FWriter.Begin(TFrameKind::fkError);
        FWriter.PutI32(code > 0 && code <= smbwire::kMaxErrorCode ? code : EIO);
        FWriter.PutText(TruncateUtf16(text, 512));
        FWriter.Finish();
        return FChannel.Send(FWriter.Data());
    }

    // A directory that could not be opened, or a client that could not be set up.
    bool Fail(const TSmbClient& client, const TSmbDirectory& directory) {
        const int code = directory.Error();
        if (client.Context() == nullptr)
            return Fail(code, "The SMB client could not be set up: " + SysErrorMessage(code));
        return Fail(code, SysErrorMessage(code));
    }

private:
    void StartChunk() {
        FWriter.Clear();
        FWriter.Begin(FKind);
        FWriter.PutU32(0);  // the count, set when the chunk is sent
        FChunkCount = 0;
    }

    bool SendChunk() {
        FWriter.PatchU32(0, FChunkCount);
        FWriter.Finish();
        const bool sent = FChannel.Send(FWriter.Data());
        StartChunk();
        return sent;
    }

    TFrameSink& FChannel;
    TFrameKind FKind;
    TFrameWriter FWriter;
    std::uint32_t FChunkCount = 0;
    std::uint32_t FTotal = 0;
};

// A name the wire cannot carry is left out; the session would drop it anyway.
bool Encodable(const char* name) { return name != nullptr && std::char_traits<char>::length(name) <= UINT16_MAX; }

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool ShareType(unsigned int smbcType, std::uint32_t& type) {
    switch (smbcType) {
    case SMBC_FILE_SHARE: type = kShareDisk; return true;
    case SMBC_PRINTER_SHARE: type = kSharePrintQueue; return true;
    case SMBC_COMMS_SHARE: type = kShareDevice; return true;
    case SMBC_IPC_SHARE: type = kShareIpc; return true;
    default: return false;
    }
}

bool ListShares(const TSmbClient& client, TFrameSink& channel, const std::string& url) {
    TAnswer answer(channel, TFrameKind::fkShares);
    TSmbDirectory directory(client, url);
    if (directory.Error() != 0)
        return answer.Fail(client, directory);
    while (const smbc_dirent* entry = directory.Next()) {
        std::uint32_t type = 0;
        if (!ShareType(entry->smbc_type, type) || !Encodable(entry->name))
            continue;
        answer.Writer().PutU32(type);
        answer.Writer().PutText(entry->name);
        if (!answer.Added())
            return false;
    }
    return answer.End();
}

// Lists a folder; its subfolders go to subfolders, and listed is set when the folder
// could be listed.
bool ListFolder(const TSmbClient& client, TFrameSink& channel, const std::string& url,
                std::vector<std::string>& subfolders, bool& listed) {
    TAnswer answer(channel, TFrameKind::fkEntries);
    TSmbDirectory directory(client, url);
    listed = directory.Error() == 0;
    if (!listed)
        return answer.Fail(client, directory);
    while (const libsmb_file_info* info = directory.NextWithInfo()) {
        if (!Encodable(info->name) || IsDotName(info->name))
            continue;
        TFrameWriter& writer = answer.Writer();
        writer.PutU64(info->size);
        writer.PutI64(static_cast<std::int64_t>(info->mtime_ts.tv_sec));
        writer.PutU32(static_cast<std::uint32_t>(info->mtime_ts.tv_nsec));
        writer.PutU32(info->attrs);
        writer.PutText(info->name);
        if ((info->attrs & kAttrDirectory) != 0)
            subfolders.emplace_back(info->name);
        if (!answer.Added())
            return false;
    }
    return answer.End();
}

bool ListNames(const TSmbClient& client, TFrameSink& channel, const std::string& url, unsigned int wanted) {
    TAnswer answer(channel, TFrameKind::fkNames);
    TSmbDirectory directory(client, url);
    if (directory.Error() != 0)
        return answer.Fail(client, directory);
    while (const smbc_dirent* entry = directory.Next()) {
        if (entry->smbc_type != wanted || !Encodable(entry->name))
            continue;
        answer.Writer().PutText(entry->name);
        if (!answer.Added())
            return false;
    }
    return answer.End();
}

std::vector<std::string> ReadElements(TFrameReader& reader) {
    const std::uint16_t count = reader.GetU16();
    std::vector<std::string> elements;
    for (std::uint16_t i = 0; i < count; ++i)
        elements.emplace_back(reader.GetText());
    return elements;
}

// A folder's answer listed ahead of its request.
struct TReadyAnswer {
    TFolderPath Path;
    TBufferSink Frames;
    std::vector<std::string> Subfolders;
};

// Serves the requests of one session, listing ahead where the walk is foreseeable.
class TServer {
public:
    TServer(const TSmbClient& client, TSmbHelperChannel& channel) : FClient(client), FChannel(channel) {}

    // Answers one request; false when the session is gone.
    bool Serve(TFrameKind kind, const std::string& payload) {
        TFrameReader reader(payload);
        TChannelSink sink(FChannel);
        if (kind != TFrameKind::fkListFolder) {
            FReady.reset();
            FPrediction.Reset();
        }
        switch (kind) {
        case TFrameKind::fkListShares: {
            const std::string host(reader.GetText());
            reader.ExpectEnd();
            return ListShares(FClient, sink, SmbUrl({host}));
        }
        case TFrameKind::fkListFolder: {
            const TFolderPath elements = ReadElements(reader);
            reader.ExpectEnd();
            if (elements.size() < 2)
                throw smbwire::EWireError("folder request without a share");
            return ServeFolder(elements, sink);
        }
        case TFrameKind::fkListWorkgroups:
            reader.ExpectEnd();
            return ListNames(FClient, sink, "smb://", SMBC_WORKGROUP);
        case TFrameKind::fkListServers: {
            const std::string workgroup(reader.GetText());
            reader.ExpectEnd();
            return ListNames(FClient, sink, "smb://" + SmbUrlEncode(workgroup), SMBC_SERVER);
        }
        default:
            throw smbwire::EWireError("unknown request");
        }
    }

    // Lists the folder the walk will most likely ask for next, unless a request is
    // waiting already.
    void ListAhead() {
        const std::optional<TFolderPath> next = FPrediction.Next();
        if (!next || FChannel.Pending())
            return;
        auto ready = std::make_unique<TReadyAnswer>();
        ready->Path = *next;
        bool listed = false;
        ListFolder(FClient, ready->Frames, SmbUrl(*next), ready->Subfolders, listed);
        // A failure is not kept: asked for, the folder is listed again.
        if (listed)
            FReady = std::move(ready);
    }

private:
    bool ServeFolder(const TFolderPath& path, TChannelSink& sink) {
        FPrediction.Requested(path);
        if (FReady && FReady->Path == path) {
            const std::unique_ptr<TReadyAnswer> ready = std::move(FReady);
            FPrediction.Listed(path, std::move(ready->Subfolders));
            return ready->Frames.SendTo(FChannel);
        }
        FReady.reset();
        std::vector<std::string> subfolders;
        bool listed = false;
        const bool sent = ListFolder(FClient, sink, SmbUrl(path), subfolders, listed);
        if (listed)
            FPrediction.Listed(path, std::move(subfolders));
        return sent;
    }

    const TSmbClient& FClient;
    TSmbHelperChannel& FChannel;
    TWalkPrediction FPrediction;
    std::unique_ptr<TReadyAnswer> FReady;
};

TSmbClientSettings ReadHello(const std::string& payload) {
    TFrameReader reader(payload);
    if (reader.GetU32() != smbwire::kProtocolVersion)
        throw smbwire::EWireError("unknown protocol version");
    TSmbClientSettings settings;
    settings.TimeoutMs = static_cast<int>(std::min<std::uint32_t>(reader.GetU32(), INT_MAX));
    settings.Browsing = (reader.GetU8() & smbwire::kHelloBrowsing) != 0;
    settings.Domain = reader.GetText();
    settings.UserName = reader.GetText();
    settings.Password = reader.GetText();
    reader.ExpectEnd();
    return settings;
}

void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int RunSmbHelper(int socket) {
    ResetSignals();
    TSmbHelperChannel channel(socket);
    try {
        TFrameKind kind{};
        std::string payload;
        if (!channel.Receive(kind, payload))
            return kExitDone;
        if (kind != TFrameKind::fkHello)
            throw smbwire::EWireError("no greeting");
        const TSmbClient client(ReadHello(payload));
        TServer server(client, channel);
        while (channel.Receive(kind, payload)) {
            if (!server.Serve(kind, payload))
                return kExitDone;
            server.ListAhead();
        }
        return kExitDone;
    } catch (const smbwire::EWireError&) {
        return kExitProtocol;
    }
}

}  // namespace findlark::indexer
