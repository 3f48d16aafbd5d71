/*
 * Wraps one attachment to the database through the client library named in the connection
 * parameters. The library and its status object are loaded on first need. Connect, along with
 * Attachment and Info which call it, attaches on demand. Its parameter block holds user, password,
 * UTF8 and the optional forced-writes flag, and it retries for a while when the engine is still
 * closing the database. Every engine call passes the shared TStatus and checks it at once, so
 * errors surface as EDatabaseError. Transactions and queries of this connection reach the engine
 * through Attachment, Library and Status.
 */
#include "indexer/database/database.h"

#include <firebird/Interface.h>

#include <chrono>
#include <thread>

#include "indexer/database/client_library.h"
#include "indexer/database/info_items.h"
#include "indexer/database/transaction.h"

namespace findlark::db {

namespace {
constexpr unsigned kDialect = 3;
}

TDatabase::TDatabase(TConnectionParams params) : FParams(std::move(params)) {}

TDatabase::~TDatabase() {
    try {
        Disconnect();
    } catch (...) {
        // A connection that cannot be closed cleanly is released below.
    }
    if (FAttachment != nullptr) FAttachment->release();
}

TClientLibrary& TDatabase::Library() {
    if (FLibrary == nullptr) {
        FLibrary = &TClientLibrary::Get(FParams.ClientLib);
        FStatus = std::make_unique<TStatus>(*FLibrary);
    }
    return *FLibrary;
}

TStatus& TDatabase::Status() {
    // The status object is made together with the library, so Library runs first to make sure it
    // exists.
    Library();
    return *FStatus;
}

void TDatabase::Connect() {
    if (FAttachment != nullptr) return;
    // The engine closes a database in the background once its last connection is
    // gone; a connection made meanwhile is refused with "already opened" until that
    // is done. It is a matter of moments.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        try {
            Attach();
            return;
        } catch (const EDatabaseError& error) {
            // Only isc_already_opened is retried, every 20 ms until 10 seconds have passed. Any
            // other error, or that one after the deadline, goes to the caller.
            if (!error.Has(isc_already_opened) || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TDatabase::Attach() {
    TClientLibrary& library = Library();
    TStatus& status = *FStatus;
    Firebird::IXpbBuilder* dpb =
        library.Util()->getXpbBuilder(status(), Firebird::IXpbBuilder::DPB, nullptr, 0);
    status.Check();
    // The builder is disposed of on both the error path and the normal path.
    try {
        dpb->insertString(status(), isc_dpb_user_name, FParams.UserName.c_str());
        status.Check();
        dpb->insertString(status(), isc_dpb_password, FParams.Password.c_str());
        status.Check();
        dpb->insertString(status(), isc_dpb_lc_ctype, "UTF8");
        status.Check();
        if (FParams.ForcedWrites) {
            dpb->insertInt(status(), isc_dpb_force_write, *FParams.ForcedWrites ? 1 : 0);
            status.Check();
        }
        const unsigned length = dpb->getBufferLength(status());
        status.Check();
        const unsigned char* buffer = dpb->getBuffer(status());
        status.Check();
        FAttachment = library.Provider()->attachDatabase(status(), FParams.Database.c_str(), length, buffer);
        status.Check();
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
}

void TDatabase::Disconnect() {
    if (FAttachment == nullptr) return;
    TStatus& status = *FStatus;
    FAttachment->detach(status());
    try {
        status.Check();
    } catch (...) {
        FAttachment->release();
        FAttachment = nullptr;
        throw;
    }
    FAttachment = nullptr;
}

void TDatabase::CreateDatabase(const std::string& createStatement) {
    if (FAttachment != nullptr) throw EDatabaseError("The connection is open already");
    TClientLibrary& library = Library();
    TStatus& status = *FStatus;
    FB_BOOLEAN isCreate = FB_FALSE;
    FAttachment = library.Util()->executeCreateDatabase(
        status(), static_cast<unsigned>(createStatement.size()), createStatement.c_str(), kDialect, &isCreate);
    status.Check();
    // isCreate tells whether the text was a CREATE DATABASE statement. If it was not, any
    // attachment it produced is closed before the error; Disconnect returns at once when there is
    // none.
    if (!isCreate) {
        Disconnect();
        throw EDatabaseError("Not a CREATE DATABASE statement");
    }
}

void TDatabase::ExecuteImmediate(TTransaction& transaction, const std::string& sql) {
    Firebird::IAttachment* attachment = Attachment();
    TStatus& status = *FStatus;
    // No metadata or buffers are passed, so the statement can take no parameters and returns
    // nothing.
    attachment->execute(status(), transaction.Handle(), static_cast<unsigned>(sql.size()), sql.c_str(), kDialect,
                        nullptr, nullptr, nullptr, nullptr);
    status.Check();
}

TDatabaseInfo TDatabase::Info() {
    Connect();
    // A tag missing from the reply leaves its field of TDatabaseInfo at zero.
    const unsigned char items[] = {isc_info_page_size, isc_info_allocation, isc_info_end};
    unsigned char buffer[128] = {};
    TStatus& status = *FStatus;
    FAttachment->getInfo(status(), sizeof items, items, sizeof buffer, buffer);
    status.Check();
    TDatabaseInfo info;
    for (const TInfoItem& item : ParseInfoItems(buffer, sizeof buffer)) {
        if (item.Tag == isc_info_page_size) info.PageSize = static_cast<std::uint32_t>(item.Value);
        if (item.Tag == isc_info_allocation) info.AllocatedPages = item.Value;
    }
    return info;
}

Firebird::IAttachment* TDatabase::Attachment() {
    Connect();
    return FAttachment;
}

}  // namespace findlark::db
