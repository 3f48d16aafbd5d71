/*
 * Runs as its own thread and fills the shared host queue for one crawl. Enumerate picks the source
 * from ComputersToBeIndexedMode: network browsing over an SMB session with optional exclusion
 * masks, a list of names, or IPv4 ranges. Every item carries the crawl mode given at construction.
 * Finish follows on every path and queues the end marker that tells the queue dispatcher the
 * crawl's list is complete. Unless the thread was stopped, it then detaches this object from the
 * global NetworkBrowser pointer. Each enqueue takes the queue lock, so the dispatcher may drain
 * the queue while enumeration goes on.
 */
#include "indexer/crawl/network_browser.h"

#include "indexer/core/globals.h"
#include "indexer/logging/log.h"
#include "indexer/smb/smb_session.h"
#include "platform/text_case.h"
#include "platform/utf.h"
#include "shared/common/comma_text.h"
#include "shared/common/ip_range.h"
#include "shared/ipaddr/ipaddr.h"

namespace findlark::indexer {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

TNetworkBrowser::TNetworkBrowser(const TSettings& settings, TCrawlingMode mode) : FLS(settings), FCrawlingMode(mode) {}

void TNetworkBrowser::Log(const std::string& text, TLogMsgLevel level) { WriteLogMessage(GetThreadName(), text, level); }

void TNetworkBrowser::DoExecute() {
    try {
        Enumerate();
    } catch (...) {
        // The crawl cannot go on as configured: it ends like a stopped one, so that
        // it does not seem to run for ever and the schedule is not advanced.
        CrawlStopRequested.store(true);
        Finish();
        throw;
    }
    // The normal path also ends with Finish, so the end marker is queued once, whichever way
    // Enumerate returned.
    Finish();
}

void TNetworkBrowser::Enumerate() {
    const std::vector<std::string> items = SplitCommaText(FLS.ComputersToBeIndexedList);
    const std::string count = std::to_string(items.size());
    switch (FLS.ComputersToBeIndexedMode) {
        case 1: {
            Log("Enqueuing started in 'exclusion' mode (" + count + " computers excluded)", TLogMsgLevel::mlInfo);
            if (items.empty()) return;
            std::vector<TMask> masks;
            // Masks are lower-cased like the names they are compared with in EnumerateNetwork.
            for (const std::string& item : items) masks.emplace_back(LowerCase(item));
            EnumerateNetwork(masks);
            return;
        }
        case 2:
            Log("Enqueuing started in 'inclusion' mode (" + count + " computers configured)", TLogMsgLevel::mlInfo);
            // Names go into the queue as written, with no "\\" prefix added, unlike the other two
            // modes.
            EnumerateNames(items);
            return;
        case 3:
            Log("Enqueuing started in 'IP range' mode (" + count + " ranges configured)", TLogMsgLevel::mlInfo);
            EnumerateRanges(items);
            return;
        // Mode 0 and any unknown value browse the whole network with no exclusions.
        default:
            Log("Enqueuing started in 'entire network' mode", TLogMsgLevel::mlInfo);
            EnumerateNetwork({});
    }
}

void TNetworkBrowser::EnumerateNetwork(const std::vector<TMask>& exclusions) {
    if (Terminated()) return;
    std::unique_ptr<TSmbSession> session;
    std::vector<std::string> workgroups;
    try {
        TSmbOptions options;
        options.Browsing = true;
        // Hands the session a way to ask whether this thread was told to stop.
        options.StopRequested = [this] { return Terminated(); };
        session = std::make_unique<TSmbSession>(TSmbCredentials{}, options);
        workgroups = session->ListWorkgroups();
    } catch (const ESmbError&) {
        return;  // a network that cannot be browsed contributes nothing
    }
    for (const std::string& workgroup : workgroups) {
        if (Terminated()) return;
        std::vector<std::string> servers;
        try {
            servers = session->ListServers(workgroup);
        } catch (const ESmbError&) {
            // A failed server listing skips just that workgroup while the session still lives. A
            // dead session ends the whole enumeration.
            if (!session->Alive()) return;
            continue;
        }
        for (const std::string& server : servers) {
            if (Terminated()) return;
            const std::string name = "\\\\" + server;
            if (server.empty()) continue;
            // Masks are matched against the lower-cased "\\server" form, so a mask must include
            // the leading backslashes: \\lab-* excludes \\LAB-07, but lab-* does not.
            if (!exclusions.empty() && MatchesAny(exclusions, LowerCase(name))) {
                Log("Skipping " + Quoted(name) + " due to configured exclusion", TLogMsgLevel::mlInfo);
                continue;
            }
            Enqueue(name);
        }
    }
}

void TNetworkBrowser::EnumerateNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Names longer than 30 UTF-16 code units are skipped with a warning instead of being
        // queued.
        if (Utf16Length(name) > 30) {
            Log("Too long computer name specified", TLogMsgLevel::mlWarning);
            continue;
        }
        Enqueue(name);
    }
}

void TNetworkBrowser::EnumerateRanges(const std::vector<std::string>& ranges) {
    for (const std::string& range : ranges) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!ParseIPRange(range, first, last) || ByteSwap32(last) - ByteSwap32(first) > kMaxIPRangeSpan) {
            Log("Invalid IP range encountered (" + range + ")", TLogMsgLevel::mlWarning);
            continue;
        }
        // One lock covers a whole range of up to 65536 addresses, instead of one lock per address.
        TQueueLock lock(HostQueue);
        const std::uint32_t end = ByteSwap32(last);
        for (std::uint32_t host = ByteSwap32(first);; ++host) {
            const std::uint32_t lastOctet = host & 0xFF;
            if (lastOctet != 0 && lastOctet != 255)
                HostQueue.Enqueue(MakeHostItem("\\\\" + IPToStr(ByteSwap32(host)), FCrawlingMode));
            if (host == end) break;
        }
    }
}

void TNetworkBrowser::Enqueue(const std::string& name) {
    TQueueLock lock(HostQueue);
    HostQueue.Enqueue(MakeHostItem(name, FCrawlingMode));
}

void TNetworkBrowser::Finish() {
    std::size_t waiting = 0;
    {
        TQueueLock lock(HostQueue);
        // Counted before the end marker goes in, so only computers are counted.
        waiting = HostQueue.Count();
        HostQueue.Enqueue(MakeHostItem(kEndMarker, FCrawlingMode));
    }
    Log("Enqueuing finished. Computers in queue: " + std::to_string(waiting), TLogMsgLevel::mlInfo);
    if (Terminated()) return;  // a stop takes the browser out and frees it
    // Only a browser that the global pointer still names clears it and switches to freeing itself.
    // The check and the change both happen under BrowserLock.
    TSectionGuard guard(BrowserLock);
    if (NetworkBrowser == this) {
        NetworkBrowser = nullptr;
        SetFreeOnTerminate(true);
    }
}

}  // namespace findlark::indexer
