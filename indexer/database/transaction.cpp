/*
 * Wraps one engine transaction on the database's attachment, reporting errors through the
 * database's shared status object. The handle is null whenever nothing runs. Commit and Rollback
 * clear it, so the same object can Start again, and the destructor rolls back whatever is still
 * open.
 */
#include "indexer/database/transaction.h"

#include <firebird/Interface.h>

#include "indexer/database/client_library.h"
#include "indexer/database/database.h"

namespace findlark::db {

TTransaction::TTransaction(TDatabase& database) : FDatabase(database) {}

TTransaction::~TTransaction() {
    try {
        Rollback();
    } catch (...) {
        // Nothing more can be done for a transaction whose connection is gone.
    }
}

void TTransaction::Start() {
    // Starting twice is a no-op and keeps the running transaction.
    if (FHandle != nullptr) return;
    // Read-write, snapshot ("concurrency") isolation, waiting on lock conflicts instead of failing
    // at once.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    Firebird::IAttachment* attachment = FDatabase.Attachment();
    TStatus& status = FDatabase.Status();
    FHandle = attachment->startTransaction(status(), sizeof tpb, tpb);
    status.Check();
}

void TTransaction::Commit() {
    Firebird::ITransaction* handle = Handle();
    TStatus& status = FDatabase.Status();
    handle->commit(status());
    status.Check();
    // The handle is cleared only after Check succeeds. A failed commit leaves the transaction
    // active, so a later Rollback still reaches it.
    FHandle = nullptr;
}

void TTransaction::CommitRetaining() {
    Firebird::ITransaction* handle = Handle();
    TStatus& status = FDatabase.Status();
    // The handle is kept, so work continues in the same transaction after its changes are
    // committed.
    handle->commitRetaining(status());
    status.Check();
}

void TTransaction::Rollback() {
    if (FHandle == nullptr) return;
    TStatus& status = FDatabase.Status();
    FHandle->rollback(status());
    try {
        status.Check();
    } catch (...) {
        // On a failed rollback, the handle is released and cleared before rethrowing. A later
        // Rollback or the destructor then finds nothing to retry.
        FHandle->release();
        FHandle = nullptr;
        throw;
    }
    FHandle = nullptr;
}

Firebird::ITransaction* TTransaction::Handle() {
    if (FHandle == nullptr) throw EDatabaseError("No transaction is active");
    return FHandle;
}

}  // namespace findlark::db
