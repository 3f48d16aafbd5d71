#pragma once
// The crawl schedule, checked by the helper thread once a minute: a crawl of a kind
// is due when its anchor (the end of the last successful crawl of that kind) is set
// and its interval has passed since.

namespace findlark::indexer {

void CheckSchedule();

}  // namespace findlark::indexer
