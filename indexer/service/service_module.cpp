/*
 * Provides the service framework's module. RegistrationConfig supplies the registration settings,
 * and the install and uninstall hooks add and remove a PAM service file alongside the
 * registration. ServiceStart and ServiceStop create and destroy the TMainClass held in FMain.
 * Start failures go to standard error and the log, while stop failures go to the system log only.
 */
#include "indexer/service/service_module.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "indexer/core/globals.h"
#include "indexer/logging/log.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/program_path.h"
#include "platform/syslog/system_log.h"

namespace findlark::indexer {

TFindlark::TFindlark() : FDisplayName(kServiceName) {}

TServiceConfig TFindlark::RegistrationConfig() const {
    TServiceConfig config;
    config.DisplayName = FDisplayName;
    config.Command = {ProgramPath()};
    config.StartType = TServiceStartType::stAutomatic;
    config.NotifiesReady = true;
    return config;
}

namespace {

// ServiceAfterUninstall compares the file byte for byte against this text, so a file holding any
// other text is kept at uninstall.
const char* const kPamService = "# The crawl account of the Findlark service logs on through these checks.\n"
                                "@include common-auth\n"
                                "@include common-account\n";

std::string PamServicePath() { return PamConfigFolderPath() + "/findlark"; }

}  // namespace

void TFindlark::ServiceAfterInstall(TServiceManager& manager) {
    manager.ChangeDescription(kServiceName, kServiceDescription);
    const std::string path = PamServicePath();
    // An existing file is left as it is, whatever it contains.
    if (std::filesystem::exists(path)) return;
    ForceDirectories(PamConfigFolderPath());
    std::ofstream file(path, std::ios::binary);
    file << kPamService;
    // The exception makes RunFrameworkSwitches delete the fresh registration again.
    if (!file.flush()) throw Exception("Unable to write the PAM service " + path);
}

void TFindlark::ServiceAfterUninstall() {
    const std::string path = PamServicePath();
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The file is removed only when it could be read and its contents equal the installed text
    // exactly. A missing or edited file stays.
    if (file && text.str() == kPamService) std::filesystem::remove(path);
}

bool TFindlark::ServiceStart() {
    try {
        // On failure TMainClass stops the threads it started, and FMain stays empty.
        FMain = std::make_unique<TMainClass>();
        return true;
    } catch (const std::exception& error) {
        const std::string text = std::string("Unexpected startup exception: ") + error.what();
        std::cerr << kServiceName << ": " << text << std::endl;
        try {
            WriteLogMessage(kServiceName, text, TLogMsgLevel::mlError);
        } catch (const std::exception& logError) {
            std::cerr << kServiceName << ": the log file cannot be written: " << logError.what() << std::endl;
        }
        return false;
    }
}

void TFindlark::ServiceStop() {
    // With no main object, whether because the start failed or a stop already ran, stopping does
    // nothing. A shutdown after a stop is therefore harmless.
    if (!FMain) return;
    try {
        FMain->Destroy();
    } catch (const std::exception& error) {
        // The main object is half gone: only the system log is safe to use.
        WriteSystemEventLog(kServiceName, std::string("Unexpected shutdown exception: ") + error.what());
    }
    // FMain is reset even after Destroy raised. Its destructor then skips Destroy, because Destroy
    // set FDestroyed first.
    FMain.reset();
}

}  // namespace findlark::indexer
