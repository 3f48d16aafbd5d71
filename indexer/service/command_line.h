#pragma once
// The switches of findlark-indexer: "-" or "/" followed by the name, any letter case.

#include <string>
#include <vector>

namespace findlark::indexer {

struct TCommandLine {
    bool SInstall = false;    // install through a child running /INSTALL /SILENT
    bool SUninstall = false;  // stop when running, then uninstall through a child
    bool Install = false;     // register the service
    bool Uninstall = false;   // remove the service
    bool Silent = false;      // with Install or Uninstall: no result message
    bool Help = false;        // --help
};

// True when some argument is the switch: "-" or "/" and the name, case ignored.
bool FindCmdLineSwitch(const std::vector<std::string>& arguments, const std::string& name);

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace findlark::indexer
