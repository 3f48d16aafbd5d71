/*
 * Implements TSmbSession by running a helper program and exchanging frames with it through
 * TSmbHelperLink. The constructor sends a hello with the protocol version, a time-out, the
 * browsing flag and the credentials. Each list call builds one request, and Exchange feeds chunk
 * frames to a record reader until an end frame whose count must match. A malformed or oversized
 * answer fails the link for good, while an error the helper reports raises ESmbError and keeps the
 * session usable.
 */
#include "indexer/smb/smb_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "indexer/smb/smb_helper_link.h"
#include "indexer/smb/smb_names.h"
#include "indexer/smb/smb_wire.h"
#include "platform/program_path.h"
#include "platform/utf.h"

namespace findlark::indexer {
namespace {

using smbwire::TFrameKind;
using smbwire::TFrameReader;
using smbwire::TFrameWriter;

// The choice order is the option, then FINDLARK_SMB_HELPER when set and not empty, then this
// program's own path.
std::string HelperProgram(const TSmbOptions& options) {
    if (!options.HelperProgram.empty())
        return options.HelperProgram;
    if (const char* program = std::getenv("FINDLARK_SMB_HELPER"); program != nullptr && *program != '\0')
        return program;
    try {
        return ProgramPath();
    } catch (const EOSError& error) {
        throw ESmbError(error.Code(), std::string("Cannot start the SMB helper: ") + error.what());
    }
}

std::uint32_t HelperTimeoutMs(std::chrono::milliseconds timeout) {
    // The helper gets three quarters of the session's time-out, less than the link waits: 20000 ms
    // gives 15000 ms. The result is clamped to 1..INT32_MAX.
    const std::int64_t threeQuarters = timeout.count() - timeout.count() / 4;
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(threeQuarters, 1, std::numeric_limits<std::int32_t>::max()));
}

TDateTime LocalTime(std::int64_t seconds, std::uint32_t nanoseconds) {
    std::timespec moment{};
    moment.tv_sec = static_cast<std::time_t>(seconds);
    moment.tv_nsec = static_cast<long>(nanoseconds);
    try {
        return TimespecToDateTime(moment);
    } catch (const EConvertError&) {
        return 0;  // a time outside the calendar: "not set"
    }
}

// The number of records a chunk announces, checked against the bytes it has, so that
// no garbage count makes the caller reserve memory.
std::uint32_t ChunkCount(TFrameReader& reader, std::size_t recordMin) {
    const std::uint32_t count = reader.GetU32();
    // Dividing the remaining bytes instead of multiplying the count cannot overflow. With 40 bytes
    // left and at least 8 per record, counts above 5 are rejected.
    if (count > reader.Remaining() / recordMin)
        throw smbwire::EWireError("record count " + std::to_string(count) + " beyond the chunk");
    return count;
}

// Room for more records without giving up geometric growth: an exact reserve per
// chunk would copy the whole list again for every chunk of a large folder.
template <class T>
void ReserveFor(std::vector<T>& records, std::size_t more) {
    // For example, size 100, capacity 128 and 50 more records reserve max(150, 256) = 256.
    if (records.capacity() - records.size() < more)
        records.reserve(std::max(records.size() + more, 2 * records.capacity()));
}

// Reads one chunk of a list: its record count, then each record through readRecord,
// which gives nothing for a record to pass over. Returns the count announced.
template <class T, class TReadRecord>
std::uint32_t ReadChunk(std::string_view payload, std::size_t recordMin, std::vector<T>& records,
                        TReadRecord readRecord) {
    TFrameReader reader(payload);
    const std::uint32_t count = ChunkCount(reader, recordMin);
    ReserveFor(records, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A skipped record is still consumed from the chunk, so the returned count can exceed what
        // was appended.
        if (std::optional<T> record = readRecord(reader))
            records.push_back(std::move(*record));
    }
    // Bytes left after the announced records make the chunk malformed.
    reader.ExpectEnd();
    return count;
}

std::uint32_t ReadShares(std::string_view payload, std::vector<TSmbShare>& shares) {
    return ReadChunk(payload, smbwire::kShareRecordMin, shares, [](TFrameReader& reader) -> std::optional<TSmbShare> {
        const std::uint32_t type = reader.GetU32();
        const std::string_view name = reader.GetText();
        // An out-of-range type fails the link, whereas an unacceptable name only drops that share.
        if (type > kShareIpc)
            throw smbwire::EWireError("share type " + std::to_string(type));
        if (!IsAcceptableSmbName(name))
            return std::nullopt;
        return TSmbShare{std::string(name), type};
    });
}

std::uint32_t ReadEntries(std::string_view payload, std::vector<TSmbEntry>& entries) {
    return ReadChunk(payload, smbwire::kEntryRecordMin, entries, [](TFrameReader& reader) -> std::optional<TSmbEntry> {
        const std::uint64_t size = reader.GetU64();
        const std::int64_t seconds = reader.GetI64();
        const std::uint32_t nanoseconds = reader.GetU32();
        const std::uint32_t attributes = reader.GetU32();
        const std::string_view name = reader.GetText();
        // All fields are read before any check, so the reader has passed the whole record before a
        // record is dropped.
        if (nanoseconds >= 1000000000u)
            throw smbwire::EWireError("nanoseconds " + std::to_string(nanoseconds));
        if (!IsAcceptableSmbName(name))
            return std::nullopt;
        return TSmbEntry{std::string(name), size, LocalTime(seconds, nanoseconds), attributes};
    });
}

std::uint32_t ReadNames(std::string_view payload, std::vector<std::string>& names) {
    return ReadChunk(payload, smbwire::kNameRecordMin, names, [](TFrameReader& reader) -> std::optional<std::string> {
        const std::string_view name = reader.GetText();
        if (!IsAcceptableSmbName(name))
            return std::nullopt;
        return std::string(name);
    });
}

}  // namespace

class TSmbSession::TImpl {
public:
    TImpl(const TSmbCredentials& credentials, const TSmbOptions& options)
        : FOptions(options), FLink(HelperProgram(options), options) {
        TFrameWriter writer;
        writer.Begin(TFrameKind::fkHello);
        writer.PutU32(smbwire::kProtocolVersion);
        writer.PutU32(HelperTimeoutMs(options.Timeout));
        writer.PutU8(options.Browsing ? smbwire::kHelloBrowsing : 0);
        writer.PutText(credentials.Domain);
        writer.PutText(credentials.UserName);
        writer.PutText(credentials.Password);
        writer.Finish();
        FLink.Send(writer.Data());
    }

    std::vector<TSmbShare> ListShares(const std::string& host) {
        // EnsureAlive comes first, so a failed session raises its stored failure rather than an
        // argument error.
        FLink.EnsureAlive();
        const std::string name = SmbHostName(host);
        TFrameWriter request;
        request.Begin(TFrameKind::fkListShares);
        PutRequestText(request, name);
        request.Finish();
        std::vector<TSmbShare> shares;
        Exchange(request, TFrameKind::fkShares, "Cannot list the shares of " + name,
                 [&](std::string_view payload) { return ReadShares(payload, shares); });
        return shares;
    }

    std::vector<TSmbEntry> ListFolder(const std::string& uncPath) {
        FLink.EnsureAlive();
        const std::vector<std::string> elements = SplitUncPath(uncPath);
        TFrameWriter request;
        request.Begin(TFrameKind::fkListFolder);
        // The element count goes out as a 16-bit field, so deeper paths are refused before
        // anything is sent.
        if (elements.size() > std::numeric_limits<std::uint16_t>::max())
            throw ESmbError(EINVAL, "Too deep UNC path: " + uncPath);
        request.PutU16(static_cast<std::uint16_t>(elements.size()));
        for (const auto& element : elements)
            PutRequestText(request, element);
        // If the writer refuses to finish this frame, the error names the whole path as too long.
        FinishRequest(request, uncPath);
        std::vector<TSmbEntry> entries;
        Exchange(request, TFrameKind::fkEntries, "Cannot list " + uncPath,
                 [&](std::string_view payload) { return ReadEntries(payload, entries); });
        return entries;
    }

    std::vector<std::string> ListWorkgroups() {
        FLink.EnsureAlive();
        TFrameWriter request;
        request.Begin(TFrameKind::fkListWorkgroups);
        request.Finish();
        return ExchangeNames(request, "Cannot list the workgroups of the network");
    }

    std::vector<std::string> ListServers(const std::string& workgroup) {
        FLink.EnsureAlive();
        // A workgroup gets the same check as names in answers before it is sent.
        if (!IsAcceptableSmbName(workgroup))
            throw ESmbError(EINVAL, "Invalid workgroup name: " + workgroup);
        TFrameWriter request;
        request.Begin(TFrameKind::fkListServers);
        PutRequestText(request, workgroup);
        request.Finish();
        return ExchangeNames(request, "Cannot list the servers of the workgroup " + workgroup);
    }

    bool Alive() const noexcept { return FLink.Alive(); }

private:
    static void PutRequestText(TFrameWriter& request, const std::string& text) {
        try {
            request.PutText(text);
        } catch (const smbwire::EWireError&) {
            // The message quotes at most 64 UTF-16 units of the name.
            throw ESmbError(EINVAL, "Too long name: " + TruncateUtf16(text, 64) + "...");
        }
    }

    static void FinishRequest(TFrameWriter& request, const std::string& what) {
        try {
            request.Finish();
        } catch (const smbwire::EWireError&) {
            throw ESmbError(EINVAL, "Too long UNC path: " + TruncateUtf16(what, 64) + "...");
        }
    }

    std::vector<std::string> ExchangeNames(const TFrameWriter& request, const std::string& what) {
        std::vector<std::string> names;
        Exchange(request, TFrameKind::fkNames, what, [&](std::string_view payload) { return ReadNames(payload, names); });
        return names;
    }

    // Sends one request and takes its answer: chunks of the expected kind to the
    // reader (which gives the number of records it read), then the end, whose count
    // must match, or an error, which raises ESmbError and leaves the session alive.
    template <class TChunkReader>
    void Exchange(const TFrameWriter& request, TFrameKind chunkKind, const std::string& what, TChunkReader&& read) {
        FLink.Send(request.Data());
        std::size_t answerBytes = 0;
        std::uint64_t records = 0;
        for (;;) {
            const TSmbFrame frame = FLink.Receive();
            // Header bytes count too, so even a stream of empty chunks reaches the limit.
            answerBytes += smbwire::kFrameHeaderSize + frame.Payload.size();
            if (answerBytes > FOptions.MaxAnswerBytes)
                FLink.Fail(EFBIG, what + ": the answer exceeds " + std::to_string(FOptions.MaxAnswerBytes) + " bytes");
            try {
                if (frame.Kind == chunkKind) {
                    // records is 64-bit, so summing many 32-bit chunk counts cannot wrap before
                    // the comparison.
                    records += read(frame.Payload);
                } else if (frame.Kind == TFrameKind::fkEnd) {
                    TFrameReader reader(frame.Payload);
                    const std::uint32_t total = reader.GetU32();
                    reader.ExpectEnd();
                    // Chunks announcing 3 and 2 records need an end counting 5. Skipped names
                    // count, because announced counts are summed.
                    if (total != records)
                        throw smbwire::EWireError("end counts " + std::to_string(total) + " records, chunks held " +
                                                  std::to_string(records));
                    return;
                } else if (frame.Kind == TFrameKind::fkError) {
                    // The ESmbError raised here is not an EWireError, so it passes the catch below
                    // and leaves the link alive.
                    RaiseReportedError(frame.Payload, what);
                } else {
                    throw smbwire::EWireError("unexpected frame kind " +
                                              std::to_string(static_cast<unsigned>(frame.Kind)));
                }
            } catch (const smbwire::EWireError& error) {
                // Any decoding problem, from a reader or from the checks above, kills the helper,
                // since its place in the stream is then unknown.
                FLink.FailMalformed(error.what());
            }
        }
    }

    [[noreturn]] static void RaiseReportedError(std::string_view payload, const std::string& what) {
        TFrameReader reader(payload);
        const std::int32_t code = reader.GetI32();
        const std::string_view text = reader.GetText();
        reader.ExpectEnd();
        // Only codes from 1 to kMaxErrorCode are accepted; zero and negatives are protocol
        // violations.
        if (code <= 0 || code > smbwire::kMaxErrorCode)
            throw smbwire::EWireError("error code " + std::to_string(code));
        // Text with invalid UTF-8 or an embedded NUL is treated as malformed rather than shown.
        if (!IsValidUtf8(text) || text.find('\0') != text.npos)
            throw smbwire::EWireError("error text is not UTF-8");
        throw ESmbError(code, what + ": " + std::string(text));
    }

    TSmbOptions FOptions;
    TSmbHelperLink FLink;
};

TSmbSession::TSmbSession(const TSmbCredentials& credentials, TSmbOptions options) {
    // Each credential field is checked before the helper starts, so an oversized one fails with
    // EINVAL and no process is spawned.
    constexpr std::size_t limit = smbwire::kMaxCredentialBytes;
    if (credentials.Domain.size() > limit || credentials.UserName.size() > limit || credentials.Password.size() > limit)
        throw ESmbError(EINVAL, "Credentials longer than " + std::to_string(limit) + " bytes");
    FImpl = std::make_unique<TImpl>(credentials, options);
}

TSmbSession::~TSmbSession() = default;

std::vector<TSmbShare> TSmbSession::ListShares(const std::string& host) { return FImpl->ListShares(host); }
std::vector<TSmbEntry> TSmbSession::ListFolder(const std::string& uncPath) { return FImpl->ListFolder(uncPath); }
std::vector<std::string> TSmbSession::ListWorkgroups() { return FImpl->ListWorkgroups(); }
std::vector<std::string> TSmbSession::ListServers(const std::string& workgroup) {
    return FImpl->ListServers(workgroup);
}
bool TSmbSession::Alive() const noexcept { return FImpl->Alive(); }

}  // namespace findlark::indexer
