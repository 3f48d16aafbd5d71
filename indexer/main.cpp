// findlark-indexer: without a switch it runs as the service in the foreground; the
// switches install and remove it.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "indexer/service/command_line.h"
#include "indexer/service/installer.h"
#include "indexer/service/service_runner.h"
#include "indexer/smb/smb_session.h"

namespace {

const char* const kUsage =
    "Usage: findlark-indexer [switch]\n"
    "\n"
    "Without a switch the program runs as the Findlark service in the foreground until\n"
    "it receives SIGTERM or SIGINT. Switches begin with \"-\" or \"/\", in any letter case:\n"
    "\n"
    "  sinstall     install the service unless it is installed already\n"
    "  suninstall   stop the service when it runs, then remove it\n"
    "  INSTALL      register the service (add SILENT to suppress the result message)\n"
    "  UNINSTALL    remove the service (add SILENT to suppress the result message)\n"
    "\n"
    "FINDLARK_ROOT, when set, moves every system path (settings, data, logs, sockets,\n"
    "units) below that folder.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace findlark::indexer;
    // The listing helper of a crawl: started by the service itself, never by hand.
    if (argc == 2 && std::string(argv[1]) == kSmbHelperSwitch) return RunSmbHelper(kSmbHelperSocket);
    BlockStopSignals();
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const TCommandLine line = ParseCommandLine(arguments);
    if (line.Help) {
        std::cout << kUsage;
        return 0;
    }
    if (line.SInstall) return InstallService();
    if (line.SUninstall) return UninstallService();
    TFindlark module;
    if (line.Install || line.Uninstall) return RunFrameworkSwitches(module, line);
    return RunService(module);
}
