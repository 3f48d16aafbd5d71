#pragma once
// Listing shares and folders of other computers. The SMB client library keeps
// process-wide state that is not safe for concurrent use from threads, and it parses
// whatever a computer on the network sends; so every session runs a short-lived
// helper process (this program started with --smb-helper) over a socket pair. The
// helper only lists; the caller keeps the whole crawl algorithm. A helper that
// crashes, hangs or answers garbage fails the session's calls, never the caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "shared/common/datetime.h"

namespace findlark::indexer {

// Credentials of the share access; an empty user name connects anonymously.
struct TSmbCredentials {
    std::string Domain;
    std::string UserName;
    std::string Password;
};

// The helper is started as "<program> --smb-helper" with its end of the socket pair
// as this descriptor and no other descriptor beyond standard input, output and error.
inline constexpr int kSmbHelperSocket = 3;
inline constexpr const char* kSmbHelperSwitch = "--smb-helper";

struct TSmbOptions {
    // The helper program; empty: the program named by the environment variable
    // FINDLARK_SMB_HELPER when that is set and not empty (a diagnostics and test hook
    // that lets a test put a misbehaving helper under the real service), otherwise
    // this program. Either way it is started with --smb-helper.
    std::string HelperProgram;
    // Longest time the helper may take for the next message of an answer (a chunk
    // of entries, the end or an error) before the session gives up on it and kills
    // it. The helper's own network time-out is three quarters of this, so a silent
    // server comes back as ETIMEDOUT before the helper counts as hung.
    std::chrono::milliseconds Timeout = std::chrono::seconds(120);
    // Asked about every 200 ms while a request runs: true kills the helper and
    // fails the request (a stop of the crawl).
    std::function<bool()> StopRequested;
    // Browsing the network neighbourhood needs the old SMB dialect on both sides.
    bool Browsing = false;
    // Most bytes one answer may take on the socket (26 plus the name per entry, so
    // the default holds a folder of about a million entries); a larger answer fails
    // the session with EFBIG rather than exhaust the caller's memory.
    std::size_t MaxAnswerBytes = std::size_t{64} << 20;
};

// Share types as the share enumeration of the platform reports them.
inline constexpr std::uint32_t kShareDisk = 0;
inline constexpr std::uint32_t kSharePrintQueue = 1;
inline constexpr std::uint32_t kShareDevice = 2;
inline constexpr std::uint32_t kShareIpc = 3;

struct TSmbShare {
    std::string Name;
    std::uint32_t Type = kShareDisk;
};

// DOS attribute bits as the server reports them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;

struct TSmbEntry {
    std::string Name;
    std::uint64_t Size = 0;
    TDateTime LastWriteTime = 0;  // local time
    std::uint32_t Attributes = 0;

    bool IsDirectory() const noexcept { return (Attributes & kAttrDirectory) != 0; }
};

// A failed listing: the errno value the helper reported (or that describes how the
// helper failed) and a text. A failure of the helper itself ends the session
// (Alive() turns false):
//   ECONNRESET  the helper ended or closed its socket
//   ETIMEDOUT   the helper's next message did not come whole within Timeout
//   ECANCELED   StopRequested returned true
//   EPROTO      the helper's answer broke the protocol
//   EFBIG       the answer exceeded MaxAnswerBytes
// Errors of the server or the request leave the session usable: EACCES (wrong
// password, no access), ENOENT (no such share or folder), ENOTDIR, ECONNREFUSED (no
// SMB server), EHOSTUNREACH (no such computer), ETIMEDOUT (a silent server), EINVAL
// (not a UNC path, or a name no request can carry), and whatever else the server
// answers as an errno value.
class ESmbError : public Exception {
public:
    ESmbError(int code, const std::string& message) : Exception(message), FCode(code) {}
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

class TSmbSession {
public:
    // Starts the helper and hands it the credentials over the socket (never on the
    // command line or in the environment). Raises ESmbError when it cannot start.
    TSmbSession(const TSmbCredentials& credentials, TSmbOptions options = {});
    ~TSmbSession();  // ends the helper, killing it when it does not end at once
    TSmbSession(const TSmbSession&) = delete;
    TSmbSession& operator=(const TSmbSession&) = delete;

    // Every share of a computer ("PC01", "10.200.0.11", "127.0.0.1:4445"; a leading
    // "\\" is ignored), in the order the computer lists them, hidden shares included.
    std::vector<TSmbShare> ListShares(const std::string& host);
    // The entries of a folder given as a UNC path "\\host\share\folder", without
    // "." and "..", in the order the server lists them. An entry whose name no
    // well-behaved server sends (empty, ".", "..", containing "\", "/" or NUL, not
    // valid UTF-8, longer than 255 UTF-16 code units) is left out, so that it can
    // never become a path that points elsewhere; the rest of the folder still counts.
    // The same holds for the names of the other lists.
    std::vector<TSmbEntry> ListFolder(const std::string& uncPath);
    // The network neighbourhood: workgroups, and the servers of one workgroup.
    std::vector<std::string> ListWorkgroups();
    std::vector<std::string> ListServers(const std::string& workgroup);

    // After a failure that killed the helper every call raises at once.
    bool Alive() const noexcept;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The helper's side: serves requests on the descriptor until it closes. The body of
// "findlark-indexer --smb-helper"; returns the process's exit status.
int RunSmbHelper(int socket);

}  // namespace findlark::indexer
