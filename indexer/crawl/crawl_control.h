#pragma once
// Starting and stopping crawls: used by the scheduler, the control pipe and the
// service stop, possibly at the same moment.

#include "shared/common/settings.h"

namespace findlark::indexer {

// True while a network browser runs, computers wait in the host queue, or host
// browsers work.
bool IsCrawling();

// Starts a crawl of the mode unless one is in progress. Two callers at the same
// moment never both start one.
void StartCrawling(TCrawlingMode mode);

// Stops a crawl in progress: host browsers end early, the network browser is
// stopped, the queue emptied. Raises "Crawling could not be stopped in 60 seconds"
// when host browsers are still at work after that long.
void StopCrawling();

void ClearHostQueue();

}  // namespace findlark::indexer
