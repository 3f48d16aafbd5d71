#pragma once
// Names parameterised test cases by their index ("case0", "case1", ...), so CTest
// lists readable names instead of byte dumps of the case records.

#include <gtest/gtest.h>

#include <string>

namespace findlark::testsupport {

struct CaseIndex {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return "case" + std::to_string(info.index);
    }
};

}  // namespace findlark::testsupport
