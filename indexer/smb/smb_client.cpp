#include "indexer/smb/smb_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "indexer/smb/smb_wire.h"

namespace findlark::indexer {
namespace {

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

void CopyCredential(const std::string& value, char* buffer, int size) {
    if (size <= 0)
        return;
    const std::size_t length = std::min(value.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

void ProvideCredentials(SMBCCTX* context, const char* /*server*/, const char* /*share*/, char* workgroup,
                        int workgroupSize, char* userName, int userNameSize, char* password, int passwordSize) {
    const auto* settings = static_cast<const TSmbClientSettings*>(::smbc_getOptionUserData(context));
    if (!settings->Domain.empty())
        CopyCredential(settings->Domain, workgroup, workgroupSize);
    CopyCredential(settings->UserName, userName, userNameSize);
    CopyCredential(settings->Password, password, passwordSize);
}

}  // namespace

TSmbClient::TSmbClient(TSmbClientSettings settings) : FSettings(std::move(settings)) {
    constexpr std::size_t limit = smbwire::kMaxCredentialBytes;
    if (FSettings.Domain.size() > limit || FSettings.UserName.size() > limit || FSettings.Password.size() > limit) {
        FSetupError = EINVAL;
        return;
    }
    errno = 0;
    SMBCCTX* context = ::smbc_new_context();
    if (context == nullptr) {
        FSetupError = ErrnoOr(ENOMEM);
        return;
    }
    ::smbc_setDebug(context, 0);
    ::smbc_setOptionDebugToStderr(context, 1);
    ::smbc_setOptionUserData(context, &FSettings);
    ::smbc_setFunctionAuthDataWithContext(context, ProvideCredentials);
    // Without this a wrong password silently falls back to a guest logon.
    if (!FSettings.UserName.empty())
        ::smbc_setOptionNoAutoAnonymousLogin(context, 1);
    ::smbc_setTimeout(context, FSettings.TimeoutMs);
    // Browse lists exist in the old dialect only. The setting is process-wide, one
    // more reason for a helper per session.
    if (FSettings.Browsing)
        ::smbc_setOptionProtocols(context, "NT1", "NT1");
    errno = 0;
    if (::smbc_init_context(context) == nullptr) {
        FSetupError = ErrnoOr(EIO);
        ::smbc_free_context(context, 1);
        return;
    }
    FContext = context;
}

TSmbClient::~TSmbClient() {
    if (FContext != nullptr)
        ::smbc_free_context(FContext, 1);
}

TSmbDirectory::TSmbDirectory(const TSmbClient& client, const std::string& url) noexcept : FContext(client.Context()) {
    if (FContext == nullptr) {
        FError = client.SetupError();
        return;
    }
    errno = 0;
    FDirectory = ::smbc_getFunctionOpendir(FContext)(FContext, url.c_str());
    if (FDirectory == nullptr)
        FError = ErrnoOr(EIO);
}

TSmbDirectory::~TSmbDirectory() {
    if (FDirectory != nullptr)
        ::smbc_getFunctionClosedir(FContext)(FContext, FDirectory);
}

const libsmb_file_info* TSmbDirectory::NextWithInfo() noexcept {
    if (FDirectory == nullptr)
        return nullptr;
    // The plain variant: the entry's size, DOS attributes and times are the same,
    // while the variant that also fills a struct stat looks the server connection
    // up again for every entry, which takes half of the helper's time.
    return ::smbc_getFunctionReaddirPlus(FContext)(FContext, FDirectory);
}

const smbc_dirent* TSmbDirectory::Next() noexcept {
    if (FDirectory == nullptr)
        return nullptr;
    return ::smbc_getFunctionReaddir(FContext)(FContext, FDirectory);
}

}  // namespace findlark::indexer
