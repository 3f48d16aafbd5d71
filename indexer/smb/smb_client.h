#pragma once
// The helper's SMB client: one context of the SMB client library with the session's
// credentials, and the listing of one smb:// URL at a time.

#include <libsmbclient.h>

#include <string>

namespace findlark::indexer {

struct TSmbClientSettings {
    std::string Domain;
    std::string UserName;  // empty: anonymous
    std::string Password;
    int TimeoutMs = 20000;
    bool Browsing = false;
};

class TSmbClient {
public:
    // Sets the context up; a failure is kept and reported by every Open.
    explicit TSmbClient(TSmbClientSettings settings);
    ~TSmbClient();
    TSmbClient(const TSmbClient&) = delete;
    TSmbClient& operator=(const TSmbClient&) = delete;

    SMBCCTX* Context() const noexcept { return FContext; }
    // The errno value that kept the context from being set up, 0 when it is ready.
    int SetupError() const noexcept { return FSetupError; }
    const TSmbClientSettings& Settings() const noexcept { return FSettings; }

private:
    TSmbClientSettings FSettings;
    SMBCCTX* FContext = nullptr;
    int FSetupError = 0;
};

// One open directory of a client's context, closed on every way out.
class TSmbDirectory {
public:
    TSmbDirectory(const TSmbClient& client, const std::string& url) noexcept;
    ~TSmbDirectory();
    TSmbDirectory(const TSmbDirectory&) = delete;
    TSmbDirectory& operator=(const TSmbDirectory&) = delete;

    // 0 when the directory is open, else the errno value of the failure.
    int Error() const noexcept { return FError; }
    // The next entry with its size, attributes and times; nullptr at the end.
    const libsmb_file_info* NextWithInfo() noexcept;
    // The next entry with its type (shares, workgroups, servers); nullptr at the end.
    const smbc_dirent* Next() noexcept;

private:
    SMBCCTX* FContext = nullptr;
    SMBCFILE* FDirectory = nullptr;
    int FError = 0;
};

}  // namespace findlark::indexer
