#pragma once
// Installing and removing the service from the command line: the switches sinstall
// and suninstall (which run this program again with INSTALL or UNINSTALL and
// SILENT), and the framework's own INSTALL and UNINSTALL. Messages that would be
// warning boxes go to standard error.

#include "indexer/service/command_line.h"
#include "indexer/service/service_module.h"

namespace findlark::indexer {

// sinstall: nothing when the service is installed already; otherwise runs this
// program with "/INSTALL /SILENT" and waits up to 30 s for it.
int InstallService();

// suninstall: nothing when the service is not installed; stops it when it runs,
// then runs this program with "/UNINSTALL /SILENT" and waits up to 30 s for it.
int UninstallService();

// INSTALL and UNINSTALL as the service framework handles them: registration (taken
// back when ServiceAfterInstall fails) or removal, with a result message unless
// SILENT.
int RunFrameworkSwitches(TFindlark& module, const TCommandLine& line);

}  // namespace findlark::indexer
