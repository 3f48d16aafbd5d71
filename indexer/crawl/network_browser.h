#pragma once
// Decides which computers a crawl visits and puts them into the host queue, then
// the crawl's end marker: the whole network as browsing shows it, the same minus
// excluded names, a list of names, or IPv4 ranges.

#include <string>
#include <vector>

#include "indexer/core/base_thread.h"
#include "indexer/crawl/masks.h"
#include "shared/common/settings.h"

namespace findlark::indexer {

class TSmbSession;

// Larger ranges are refused like malformed ones: each address takes room in the
// queue, and a range of the whole address space would exhaust the memory.
inline constexpr std::uint32_t kMaxIPRangeSpan = 65535;

class TNetworkBrowser : public TBaseThread {
public:
    TNetworkBrowser(const TSettings& settings, TCrawlingMode mode);
    std::string GetThreadName() const override { return "Network browser"; }

protected:
    void DoExecute() override;

private:
    void Enumerate();
    void EnumerateNetwork(const std::vector<TMask>& exclusions);
    void EnumerateNames(const std::vector<std::string>& names);
    void EnumerateRanges(const std::vector<std::string>& ranges);
    void Enqueue(const std::string& name);
    void Finish();
    void Log(const std::string& text, TLogMsgLevel level);

    TSettings FLS;
    TCrawlingMode FCrawlingMode;
};

}  // namespace findlark::indexer
