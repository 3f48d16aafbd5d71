#pragma once
// The service's clock: once a second it stores the queued log messages and runs the
// ping schedule; once a minute it refreshes the database figures and starts due
// crawls; once an hour it expires computers.

#include <cstdint>
#include <memory>

#include "indexer/core/base_thread.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"

namespace findlark::indexer {

class THelper : public TBaseThread {
public:
    std::string GetThreadName() const override { return "Helper"; }

protected:
    void DoExecute() override;

private:
    std::unique_ptr<db::TDatabase> FDB;
    std::unique_ptr<db::TTransaction> FTR;
    std::unique_ptr<db::TQuery> FQueryLog;
    std::uint32_t FCounter = 0;  // completed one-second cycles
};

}  // namespace findlark::indexer
