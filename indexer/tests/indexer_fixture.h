#pragma once
// In-process tests of the service's parts: a private FINDLARK_ROOT and database
// engine, and clean process-wide state before and after each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/core/globals.h"
#include "tests/support/temp_dir.h"

namespace findlark::indexer::testsupport {

class TIndexerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Root(const std::string& relative) const { return FRoot / relative; }
    // A connection to a database file below the root (not created yet).
    TDBConnection Connection(const std::string& file = "db/primary.db") const;

    findlark::testsupport::TTempDir FRoot;
};

// The texts of the queued log records, oldest first.
std::vector<std::string> QueuedLogTexts();

}  // namespace findlark::indexer::testsupport
