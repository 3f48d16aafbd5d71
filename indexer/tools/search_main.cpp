// findlark-search: searches and browses the index of Findlark services from a terminal.

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "indexer/tools/search_tool.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // dates in the user's short date and time formats
    return findlark::tools::RunSearchTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
