/*
 * Checks which strings IsValidNetBiosName accepts. Checks the first-level encoding through
 * Letters, which takes the 32 letters between the leading 0x20 length byte and the closing zero.
 */
#include "platform/net/netbios_name.h"

#include <gtest/gtest.h>

#include <string>

namespace findlark {
namespace {

std::string Letters(const TEncodedNetBiosName& encoded) {
    EXPECT_EQ(encoded.front(), 0x20);
    EXPECT_EQ(encoded.back(), 0x00);
    return std::string(encoded.begin() + 1, encoded.end() - 1);
}

TEST(NetBiosName, ValidNamesAreOneToFifteenPrintableCharactersWithoutDots) {
    const struct {
        std::string Name;
        bool Valid;
    } cases[] = {
        {"PC1", true},
        {"a", true},
        {"FIFTEEN-CHARS-X", true},
        {"web_server$", true},
        {"", false},
        {"SIXTEEN-CHARS-XX", false},
        {"pc1.example.org", false},
        {"PC 1", false},
        {"PC*", false},
        {"A\\B", false},
        {"A/B", false},
        {"A:B", false},
        {"A?B", false},
        {"A\"B", false},
        {"A<B", false},
        {"A>B", false},
        {"A|B", false},
        {std::string("PC\0X", 4), false},
        {"PC\t1", false},
        {"r\xC3\xA9seau", false},  // outside ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidNetBiosName(c.Name), c.Valid) << '"' << c.Name << '"';
}

TEST(NetBiosName, EncodesEachNibbleAsALetter) {
    std::array<std::uint8_t, kNetBiosNameLength> wildcard{};
    wildcard[0] = '*';
    // '*' is 0x2A, so its nibbles 2 and A become C and K, and each zero byte becomes AA.
    EXPECT_EQ(Letters(EncodeNetBiosName(wildcard)), "CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");

    // Upper-cased, padded with blanks (CA), the suffix last.
    EXPECT_EQ(Letters(EncodeNetBiosName(ComputerNetBiosName("pc1", 0x00))), "FAEDDBCACACACACACACACACACACACAAA");
    EXPECT_EQ(Letters(EncodeNetBiosName(ComputerNetBiosName("FIFTEEN-CHARS-X", 0x20))),
              "EGEJEGFEEFEFEOCNEDEIEBFCFDCNFICA");
}

}  // namespace
}  // namespace findlark
