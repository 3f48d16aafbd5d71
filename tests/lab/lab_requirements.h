#pragma once
// What the lab needs from the machine, and the skip that tests use when it is missing:
//
//   TEST(Crawl, SharesOfTwoComputers) {
//       FINDLARK_LAB_REQUIRE("smbd", "smbclient");
//       ...
//   }

#include <string>
#include <vector>

namespace findlark::lab {

// The full path of a program found in PATH or the usual system folders, or empty.
std::string FindTool(const std::string& name);

// The full path of a program, raising when it is missing.
std::string RequireTool(const std::string& name);

// Why the lab cannot run on this machine (not root, no network namespaces, a tool
// of the list missing), or empty when it can.
std::string LabUnavailableReason(const std::vector<std::string>& tools = {});

// The program that runs another inside a lab computer.
const std::string& LabExecProgram();

}  // namespace findlark::lab

// Skips the current test with the reason when the lab cannot run here; the arguments
// name the tools the test needs beyond the lab itself.
#define FINDLARK_LAB_REQUIRE(...)                                                                  \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (const std::string findlark_lab_reason_ = ::findlark::lab::LabUnavailableReason({__VA_ARGS__}); \
            findlark_lab_reason_.empty()) {                                                        \
        } else                                                                                     \
            GTEST_SKIP() << findlark_lab_reason_
