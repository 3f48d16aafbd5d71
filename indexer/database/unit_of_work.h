#pragma once
// A unit of work: start the transaction, run, commit; on an error roll back and pass
// the error on.

#include <utility>

#include "indexer/database/transaction.h"

namespace findlark::db {

// Rolls back and swallows a second error: the first one is the one to report.
inline void RollbackQuietly(TTransaction& transaction) noexcept {
    try {
        transaction.Rollback();
    } catch (...) {
    }
}

template <class TWork>
void RunUnitOfWork(TTransaction& transaction, TWork&& work) {
    transaction.Start();
    try {
        std::forward<TWork>(work)();
        transaction.Commit();
    } catch (...) {
        RollbackQuietly(transaction);
        throw;
    }
}

}  // namespace findlark::db
