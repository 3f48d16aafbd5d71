#pragma once
// One connection (attachment) to the index database. Connections are never shared
// between threads: every thread that touches the database owns its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Firebird {
class IAttachment;
}

namespace findlark::db {

class TClientLibrary;
class TStatus;
class TTransaction;

struct TConnectionParams {
    std::string ClientLib;
    std::string Database;
    std::string UserName;
    std::string Password;
    // Switches synchronous page writes on or off for the database (it is stored in
    // the database). Set it only on a connection that has the database to itself:
    // the engine may refuse further connections of the same process while it
    // changes the setting. Unset keeps the database's own setting.
    std::optional<bool> ForcedWrites;
};

struct TDatabaseInfo {
    std::uint32_t PageSize = 0;
    std::uint64_t AllocatedPages = 0;
};

class TDatabase {
public:
    explicit TDatabase(TConnectionParams params);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Opens the connection (character set UTF8) unless it is open already.
    void Connect();
    bool Connected() const noexcept { return FAttachment != nullptr; }
    void Disconnect();

    // Runs a CREATE DATABASE statement outside any transaction and keeps the new
    // database's connection.
    void CreateDatabase(const std::string& createStatement);

    // Runs a statement as it stands, without named parameters (data definition,
    // whose procedure bodies use ":NAME" for their own variables).
    void ExecuteImmediate(TTransaction& transaction, const std::string& sql);

    TDatabaseInfo Info();
    const TConnectionParams& Params() const noexcept { return FParams; }

    // Used by transactions and statements of this connection.
    Firebird::IAttachment* Attachment();
    TClientLibrary& Library();
    TStatus& Status();

private:
    void Attach();

    TConnectionParams FParams;
    TClientLibrary* FLibrary = nullptr;
    std::unique_ptr<TStatus> FStatus;
    Firebird::IAttachment* FAttachment = nullptr;
};

}  // namespace findlark::db
