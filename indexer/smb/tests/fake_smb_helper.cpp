// A stand-in for the SMB helper that misbehaves on purpose. It speaks the helper's
// protocol, and for every request acts out the scenario named by the environment
// variable FINDLARK_FAKE_SMB_HELPER or, when that is not set, by the request's
// computer name (so one session can meet several scenarios in turn):
//   good        a small valid answer with some names no server should send
//   error       an error frame (EACCES), then serves on
//   self        names describing the process: blocked and ignored signals, open fds
//   crash       aborts        exit     ends after one chunk     hang   never answers
//   drip        a byte of a frame now and then, never a whole frame
//   garbage     random bytes  huge     announces a 4 GB frame
//   badcount    a chunk announcing more records than it holds
//   wrongkind   a chunk of share records for any request
//   endmismatch an end frame counting records never sent
//   badnanos    a time with a nanosecond count of a second or more
//   badcode     an error frame with errno 0
//   trailing    a valid answer, then an end frame nobody asked for
//   flood       valid chunks without end
//   linger      a valid answer, then never reads again (not even the end of input)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "indexer/smb/smb_helper_channel.h"
#include "indexer/smb/smb_session.h"
#include "indexer/smb/smb_wire.h"

namespace {

using namespace findlark::indexer;
using smbwire::TFrameKind;
using smbwire::TFrameWriter;

constexpr std::int64_t kGoodSeconds = 1614834367;  // 2021-03-04 05:06:07 UTC
constexpr std::uint32_t kGoodNanoseconds = 250000000;

TFrameKind ChunkKindFor(TFrameKind request) {
    switch (request) {
    case TFrameKind::fkListShares: return TFrameKind::fkShares;
    case TFrameKind::fkListFolder: return TFrameKind::fkEntries;
    default: return TFrameKind::fkNames;
    }
}

// One chunk of the kind the request expects, built from names; entries get the
// given size, time and attributes.
struct TRecord {
    std::string Name;
    std::uint32_t Attributes = 0x80;
    std::uint64_t Size = 0;
    std::uint32_t Nanoseconds = kGoodNanoseconds;
};

void PutChunk(TFrameWriter& writer, TFrameKind kind, const std::vector<TRecord>& records,
              std::uint32_t announced) {
    writer.Begin(kind);
    writer.PutU32(announced);
    for (const auto& record : records) {
        if (kind == TFrameKind::fkShares) {
            writer.PutU32(record.Attributes);
        } else if (kind == TFrameKind::fkEntries) {
            writer.PutU64(record.Size);
            writer.PutI64(kGoodSeconds);
            writer.PutU32(record.Nanoseconds);
            writer.PutU32(record.Attributes);
        }
        writer.PutText(record.Name);
    }
    writer.Finish();
}

void PutEnd(TFrameWriter& writer, std::uint32_t count) {
    writer.Begin(TFrameKind::fkEnd);
    writer.PutU32(count);
    writer.Finish();
}

void PutError(TFrameWriter& writer, std::int32_t code, const std::string& text) {
    writer.Begin(TFrameKind::fkError);
    writer.PutI32(code);
    writer.PutText(text);
    writer.Finish();
}

std::vector<TRecord> GoodRecords(TFrameKind kind) {
    if (kind == TFrameKind::fkShares)
        return {{"data", kShareDisk}, {"print", kSharePrintQueue}, {"IPC$", kShareIpc}};
    std::vector<TRecord> records{
        {"file one.txt", 0x21, 42},
        {"sub", 0x10},
        {".", 0x10},
        {"..", 0x10},
        {""},
        {"a/b"},
        {"a\\b"},
        {std::string("nul\0x", 5)},
        {"\xff\xfe"},
        {std::string(255, 'y')},
        {std::string(256, 'x')},
    };
    std::string accents;
    for (int i = 0; i < 255; ++i)
        accents += "\xc3\xa9";  // é: 255 UTF-16 units in 510 bytes
    records.push_back({accents});
    std::string faces;
    for (int i = 0; i < 128; ++i)
        faces += "\xf0\x9f\x98\x80";  // a character outside the BMP: 256 units
    records.push_back({faces});
    return records;
}

std::string ReadStatusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return "?";
}

std::string OpenDescriptors() {
    std::vector<int> numbers;
    DIR* folder = ::opendir("/proc/self/fd");
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int number = std::atoi(entry->d_name);
        if (number != own)
            numbers.push_back(number);
    }
    ::closedir(folder);
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (const int number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

[[noreturn]] void HangForever() {
    for (;;)
        ::pause();
}

// Acts out one scenario for one request; false ends the helper.
bool Act(const std::string& scenario, TFrameKind request, TSmbHelperChannel& channel) {
    const TFrameKind kind = ChunkKindFor(request);
    TFrameWriter writer;
    if (scenario == "good") {
        const auto records = GoodRecords(kind);
        PutChunk(writer, kind, records, static_cast<std::uint32_t>(records.size()));
        PutEnd(writer, static_cast<std::uint32_t>(records.size()));
    } else if (scenario == "linger") {
        const auto records = GoodRecords(kind);
        PutChunk(writer, kind, records, static_cast<std::uint32_t>(records.size()));
        PutEnd(writer, static_cast<std::uint32_t>(records.size()));
        channel.Send(writer.Data());
        HangForever();
    } else if (scenario == "error") {
        PutError(writer, EACCES, "Permission denied");
    } else if (scenario == "self") {
        const std::vector<TRecord> records{{"blocked=" + ReadStatusField("SigBlk")},
                                           {"ignored=" + ReadStatusField("SigIgn")},
                                           {"fds=" + OpenDescriptors()}};
        PutChunk(writer, TFrameKind::fkNames, records, 3);
        PutEnd(writer, 3);
    } else if (scenario == "crash") {
        std::abort();
    } else if (scenario == "exit") {
        PutChunk(writer, kind, GoodRecords(kind), static_cast<std::uint32_t>(GoodRecords(kind).size()));
        channel.Send(writer.Data());
        std::_Exit(0);
    } else if (scenario == "hang") {
        HangForever();
    } else if (scenario == "drip") {
        // A frame header announcing 1000 bytes, then the payload a byte at a time.
        std::string frame("\xe8\x03\x00\x00\x13", 5);
        frame.append(1000, '\0');
        for (const char byte : frame) {
            if (!channel.Send(std::string(1, byte)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else if (scenario == "garbage") {
        std::string noise;
        for (int i = 0; i < 4096; ++i)
            noise += static_cast<char>((i * 7919 + 13) & 0xFF);
        channel.Send(noise);
        HangForever();
    } else if (scenario == "huge") {
        channel.Send(std::string("\xf0\xff\xff\xff\x11", 5));
        HangForever();
    } else if (scenario == "badcount") {
        PutChunk(writer, kind, {{"one"}}, 1000000);
        PutEnd(writer, 1000000);
    } else if (scenario == "wrongkind") {
        PutChunk(writer, TFrameKind::fkShares, {{"data"}}, 1);
        PutEnd(writer, 1);
    } else if (scenario == "endmismatch") {
        PutChunk(writer, kind, {{"one"}}, 1);
        PutEnd(writer, 5);
    } else if (scenario == "badnanos") {
        TRecord record{"late"};
        record.Nanoseconds = 1000000000;
        PutChunk(writer, TFrameKind::fkEntries, {record}, 1);
        PutEnd(writer, 1);
    } else if (scenario == "badcode") {
        PutError(writer, 0, "No error");
    } else if (scenario == "trailing") {
        PutEnd(writer, 0);
        PutEnd(writer, 0);
    } else if (scenario == "flood") {
        const std::vector<TRecord> records(1000, TRecord{std::string(40, 'f')});
        PutChunk(writer, kind, records, 1000);
        for (;;)
            if (!channel.Send(writer.Data()))
                return false;
    } else {
        PutError(writer, ENOSYS, "Unknown scenario " + scenario);
    }
    return channel.Send(writer.Data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], kSmbHelperSwitch) != 0)
        return 2;
    TSmbHelperChannel channel(kSmbHelperSocket);
    TFrameKind kind{};
    std::string payload;
    if (!channel.Receive(kind, payload) || kind != TFrameKind::fkHello)
        return 2;
    const char* fixed = std::getenv("FINDLARK_FAKE_SMB_HELPER");
    while (channel.Receive(kind, payload)) {
        smbwire::TFrameReader reader(payload);
        if (kind == TFrameKind::fkListFolder)
            reader.GetU16();
        const std::string target(kind == TFrameKind::fkListWorkgroups ? std::string_view() : reader.GetText());
        if (!Act(fixed != nullptr ? fixed : target, kind, channel))
            return 0;
    }
    return 0;
}
