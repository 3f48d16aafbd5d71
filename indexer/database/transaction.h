#pragma once
// A transaction of one connection: read-write, snapshot isolation, waiting on lock
// conflicts. One unit of work starts it, runs its statements and commits; on an error
// it rolls back.

namespace Firebird {
class ITransaction;
}

namespace findlark::db {

class TDatabase;

class TTransaction {
public:
    explicit TTransaction(TDatabase& database);
    ~TTransaction();  // rolls back a transaction still active
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // Connects the database when needed; does nothing while a transaction is active.
    void Start();
    void Commit();
    // Commits the work done so far and keeps the transaction open.
    void CommitRetaining();
    // Rolls back an active transaction; does nothing otherwise.
    void Rollback();
    bool InTransaction() const noexcept { return FHandle != nullptr; }

    TDatabase& Database() noexcept { return FDatabase; }
    // The active transaction; raises when none was started.
    Firebird::ITransaction* Handle();

private:
    TDatabase& FDatabase;
    Firebird::ITransaction* FHandle = nullptr;
};

}  // namespace findlark::db
