// findlark-ctl: the control commands of the Findlark service from a terminal.

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "indexer/tools/ctl_tool.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // dates in the user's short date and time formats
    return findlark::tools::RunCtlTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
