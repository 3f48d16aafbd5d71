/*
 * Checks the named-to-positional conversion against a table of statements. Colons inside string
 * literals, quoted identifiers and comments survive unchanged, while real names come back
 * upper-cased in order. A separate test confirms that a repeated name maps to every place it
 * fills.
 */
#include "indexer/database/sql_params.h"

#include <gtest/gtest.h>

namespace findlark::db {
namespace {

struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
};

class ToPositionalSqlTest : public ::testing::TestWithParam<Case> {};

TEST_P(ToPositionalSqlTest, ReplacesNamesOnlyOutsideLiterals) {
    const TPositionalSql result = ToPositionalSql(GetParam().sql);
    EXPECT_EQ(result.Text, GetParam().text);
    EXPECT_EQ(result.Names, GetParam().names);
}

// Case 1 shows ":a" and ":A" both becoming "A". The last case has a bare "::" and an unterminated
// quote, which is copied to the end and yields no names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToPositionalSqlTest,
    ::testing::Values(
        Case{"INSERT INTO EVENTLOG (TS, MSG, MSG_TYPE) VALUES (CURRENT_TIMESTAMP, :MSG, :MSG_TYPE)",
             "INSERT INTO EVENTLOG (TS, MSG, MSG_TYPE) VALUES (CURRENT_TIMESTAMP, ?, ?)", {"MSG", "MSG_TYPE"}},
        Case{"SELECT 1 FROM T WHERE A = :a AND B = ':b' AND \"C:d\" = :A", "SELECT 1 FROM T WHERE A = ? AND B = ':b' AND \"C:d\" = ?",
             {"A", "A"}},
        Case{"SELECT 'it''s :x' FROM T WHERE X = :Y", "SELECT 'it''s :x' FROM T WHERE X = ?", {"Y"}},
        Case{"SELECT 1 -- :comment\nFROM T /* :other */ WHERE X = :Z$1", "SELECT 1 -- :comment\nFROM T /* :other */ WHERE X = ?",
             {"Z$1"}},
        Case{"SELECT CAST('10:30' AS TIME) FROM T WHERE X=:_p", "SELECT CAST('10:30' AS TIME) FROM T WHERE X=?", {"_P"}},
        Case{"SELECT a :: b, ':", "SELECT a :: b, ':", {}}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// Positions are zero-based indices of "?" marks, and "x" joins "X" regardless of case.
TEST(ToPositionalSql, MapsRepeatedNamesToEveryPosition) {
    const TPositionalSql result = ToPositionalSql("WHERE A = :X OR B = :Y OR C = :x");
    ASSERT_EQ(result.Positions.at("X"), (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(result.Positions.at("Y"), (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace findlark::db
