#pragma once
// The helper thread's periodic refresh of the ALIVE flag of every computer in HOSTS.

#include <cstdint>

#include "platform/thread.h"

namespace findlark::db {
class TTransaction;
}

namespace findlark::indexer {

// Computers tested at once in a pass; a batch is waited for in full before the next.
inline constexpr std::size_t kPingBatchSize = 20;

// Whether the helper's cycle counter (seconds since it started) is due for a pass:
// counter 0 always, then every interval × 60. An interval of 0 or below (which the
// console never stores) gives no pass other than the first.
bool PingPassDue(std::uint32_t counter, std::int32_t intervalMinutes);

// Called by the helper thread once a second with its counter. When a pass is due (by
// the Ping settings copied from GlobalSettings), tests every computer of HOSTS with up
// to kPingBatchSize TPinger threads at a time, 50 ms apart, and writes each result to
// its ALIVE column, all in one unit of work on the helper's transaction.
//
// When the helper is told to terminate, no further pinger is started; those already
// running are waited for (they end within their time-outs) and their results written,
// and the pass commits what it has tested. No pinger outlives the call, also on an
// error. Errors never leave the call: the transaction is rolled back (every ALIVE value
// stays as it was before the pass) and "Unexpected exception: " with the error text is
// logged under "Helper".
void ScheduledPinging(std::uint32_t counter, db::TTransaction& transaction, const TThread& helper);

}  // namespace findlark::indexer
