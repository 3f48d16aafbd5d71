#pragma once
// Drains the host queue: one host browser per queued computer, at most NumOfThreads
// at a time; when a crawl's end marker comes out of the queue it waits for the last
// host browsers and records how the crawl ended.

#include "indexer/core/base_thread.h"
#include "indexer/crawl/host_item.h"

namespace findlark::indexer {

class TQueueDispatcher : public TBaseThread {
public:
    std::string GetThreadName() const override { return "Queue dispatcher"; }

protected:
    void DoExecute() override;

private:
    void FinishCrawl(TCrawlingMode mode);
};

}  // namespace findlark::indexer
