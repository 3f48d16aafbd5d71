/*
 * Reads the service's switches from the argument list. An argument matches a switch only when it
 * is exactly one prefix character, - or /, followed by the name in any letter case.
 */
#include "indexer/service/command_line.h"

#include <strings.h>

namespace findlark::indexer {

bool FindCmdLineSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    for (const std::string& argument : arguments) {
        // The size test comes first, so an empty argument, shorter than any name plus one, is
        // skipped before argument[0] is read.
        if (argument.size() != name.size() + 1 || (argument[0] != '-' && argument[0] != '/')) continue;
        if (::strcasecmp(argument.c_str() + 1, name.c_str()) == 0) return true;
    }
    return false;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    // Since the first name itself starts with -, --help and /-help match it, while -help and /help
    // match the second.
    line.Help = FindCmdLineSwitch(arguments, "-help") || FindCmdLineSwitch(arguments, "help");
    // sinstall is tested first, then suninstall; only without either do the remaining
    // switches go to the service framework.
    if (FindCmdLineSwitch(arguments, "sinstall")) {
        line.SInstall = true;
    } else if (FindCmdLineSwitch(arguments, "suninstall")) {
        line.SUninstall = true;
    } else {
        // Install and Uninstall are read independently, so both can be set at once; case is
        // ignored, so -install matches too.
        line.Install = FindCmdLineSwitch(arguments, "INSTALL");
        line.Uninstall = FindCmdLineSwitch(arguments, "UNINSTALL");
        line.Silent = FindCmdLineSwitch(arguments, "SILENT");
    }
    return line;
}

}  // namespace findlark::indexer
