#include "platform/logon/pam_check.h"

#include "platform/logon/logon.h"
#include "platform/paths.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <security/pam_appl.h>
#include <unistd.h>

namespace findlark {
namespace {

constexpr const char* ServiceName = "findlark";

// One PAM transaction at a time in this process: libpam's audit records go
// through libaudit's static buffers, and modules are loaded and unloaded per
// transaction, neither of which is safe from several threads at once. Logons are
// rare, so the wait costs nothing.
std::mutex PamLock;

struct TAnswers {
    const std::string* User;
    const std::string* Password;
};

void FreeResponses(pam_response* responses, int count) {
    for (int i = 0; i < count; ++i) {
        if (char* text = responses[i].resp) {
            ::explicit_bzero(text, std::strlen(text));
            std::free(text);
        }
    }
    std::free(responses);
}

// PAM's conversation: the modules ask, the logon answers from what it was given.
// Informational and error messages need no answer and are not shown anywhere.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || messages == nullptr || responses == nullptr)
        return PAM_CONV_ERR;
    const auto* answers = static_cast<const TAnswers*>(data);
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const std::string* answer = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: answer = answers->Password; break;
        case PAM_PROMPT_ECHO_ON: answer = answers->User; break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: continue;
        default:
            FreeResponses(replies, count);
            return PAM_CONV_ERR;
        }
        replies[i].resp = ::strdup(answer->c_str());
        if (replies[i].resp == nullptr) {
            FreeResponses(replies, count);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

TPamOutcome Failure(pam_handle_t* handle, int code) {
    return {code, ::pam_strerror(handle, code), {}};
}

// PAM falls back to the "other" service when its own file is missing.
bool HasConfiguration(const std::string& folder) {
    return ::access((folder + "/" + ServiceName).c_str(), F_OK) == 0 || ::access((folder + "/other").c_str(), F_OK) == 0;
}

}  // namespace

TPamOutcome CheckPassword(const std::string& user, const std::string& password) {
    // C strings end at a NUL: a password with one inside must not pass as its prefix.
    if (user.empty() || user.find('\0') != std::string::npos)
        return Failure(nullptr, PAM_USER_UNKNOWN);
    if (password.find('\0') != std::string::npos)
        return Failure(nullptr, PAM_AUTH_ERR);

    std::lock_guard lock(PamLock);
    TAnswers answers{&user, &password};
    const pam_conv conversation{Converse, &answers};
    pam_handle_t* handle = nullptr;
    const std::string folder = PamConfigFolderPath();
    // A moved root has its own PAM configuration; otherwise PAM looks where it
    // always does (/etc/pam.d, then /etc/pam.conf).
    const bool ownFolder = folder != "/etc/pam.d";
    // libpam leaks memory on every pam_start that finds no configuration at all;
    // a private folder without one is answered here instead.
    if (ownFolder && !HasConfiguration(folder))
        return Failure(nullptr, PAM_ABORT);
    const int started = ownFolder
                            ? ::pam_start_confdir(ServiceName, user.c_str(), &conversation, folder.c_str(), &handle)
                            : ::pam_start(ServiceName, user.c_str(), &conversation, &handle);
    if (started != PAM_SUCCESS) {
        TPamOutcome outcome = Failure(handle, started);
        if (handle != nullptr)
            ::pam_end(handle, started);
        return outcome;
    }
    int code = ::pam_authenticate(handle, PAM_SILENT);
    if (code == PAM_SUCCESS)
        code = ::pam_acct_mgmt(handle, PAM_SILENT);
    TPamOutcome outcome;
    if (code == PAM_SUCCESS) {
        const void* item = nullptr;
        if (::pam_get_item(handle, PAM_USER, &item) == PAM_SUCCESS && item != nullptr)
            outcome.UserName = static_cast<const char*>(item);
        else
            outcome.UserName = user;
    } else {
        outcome = Failure(handle, code);
    }
    ::pam_end(handle, code);
    return outcome;
}

}  // namespace findlark
