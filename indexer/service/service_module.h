#pragma once
// The service module: the events the service framework runs, in their order, and
// the parameters the service is registered with.

#include <memory>
#include <string>

#include "indexer/service/main_class.h"
#include "platform/service/service_manager.h"

namespace findlark::indexer {

inline constexpr const char* kServiceDescription = "A search engine that indexes files in your local area network";

class TFindlark {
public:
    // ServiceCreate: the display name is set here.
    TFindlark();

    const std::string& DisplayName() const noexcept { return FDisplayName; }
    // Own process, automatic start, this program's full path, readiness reported.
    TServiceConfig RegistrationConfig() const;

    // After registration: the description of the service, and the PAM service
    // through which the crawl account logs on (the system's usual password and
    // account checks), unless the administrator configured one already.
    void ServiceAfterInstall(TServiceManager& manager);
    // After removal: the PAM service goes again when it is still the one written at
    // installation. The system log needs no registration.
    void ServiceAfterUninstall();

    // Creates the main object. When that fails, logs "Unexpected startup exception: "
    // with the reason under the service's name and returns false.
    bool ServiceStart();
    // Destroys the main object; a failure goes to the system log only.
    void ServiceStop();
    // The system shuts down: the same as a stop.
    void ServiceShutdown() { ServiceStop(); }

private:
    std::string FDisplayName;
    std::unique_ptr<TMainClass> FMain;
};

}  // namespace findlark::indexer
