// The conversions between texts and numbers, and the fixed-capacity text.
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct NumberCase {
  std::string text;
  std::uint16_t value;  // stored in 16 bits, as the link number is
};

TEST(NumberFromTextTest, ConvertsNumbersAndGivesZeroForEverythingElse) {
  const NumberCase cases[] = {
      {"12", 12},
      {"007", 7},
      {"   42", 42},
      {"+7", 7},
      {"-1", 65535},
      {"  -2", 65534},
      {"$1F", 31},
      {"$1f", 31},
      {"$ff", 255},
      {"-$1", 65535},
      {"+$A", 10},
      {"65535", 65535},
      {"65536", 0},  // kept in the width of its destination
      {"70000", 4464},
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"12 ", 0},  // nothing may follow the last digit, not even a blank
      {"1 2", 0},
      {"- 5", 0},
      {"--1", 0},
      {"+-1", 0},
      {"1F", 0},  // hexadecimal digits
                  // need the "$"
      {"$G", 0},
      {"$-1", 0},
      {"1$", 0},
      {"\t1", 0},
      {"1.", 0},
      {"AB", 0},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(static_cast<std::uint16_t>(NumberFromText(c.text)), c.value)
        << "text \"" << c.text << "\"";
}

TEST(NumberFromTextTest, WrapsInTheFullWidth) {
  EXPECT_EQ(NumberFromText("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(NumberFromText("$FFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(NumberFromText("4294967296"), 0u);
}

TEST(DecimalTextTest, WritesDigitsWithoutSignOrLeadingZeros) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {99, "99"},
      {65535, "65535"},
      {4294967295u, "4294967295"},
      {18446744073709551615u, "18446744073709551615"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(TextView(DecimalText(value)), text) << "value " << value;
}

// Leading zeros up to a width, in decimal (the report's three-digit code) and in hexadecimal
// (\xHH and U+ numbers).
TEST(DecimalTextTest, PadsWithZerosToAWidthInBothBases) {
  const struct {
    std::uint64_t value;
    int min_digits;
    const char* decimal;
    const char* hex;
  } cases[] = {
      {0, 3, "000", "000"},
      {5, 3, "005", "005"},
      {101, 3, "101", "065"},
      {1000, 3, "1000", "3E8"},
      {0x1B, 2, "27", "1B"},
      {0xFF, 2, "255", "FF"},
      {0x263A, 4, "9786", "263A"},
      {0xA0, 4, "0160", "00A0"},
      {0x1F600, 4, "128512", "1F600"},
      {0xFFFFFFFFFFFFFFFF, 1, "18446744073709551615", "FFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextView(DecimalText(c.value, c.min_digits)), c.decimal) << c.value;
    EXPECT_EQ(TextView(HexText(c.value, c.min_digits)), c.hex) << c.value;
  }
}

TEST(TextTest, StoringALongerTextKeepsItsFirstCharacters) {
  Text<4> text;
  SetText(text, "ABCDEFG");
  EXPECT_EQ(TextView(text), "ABCD");
  SetText(text, "XY");
  AppendText(text, "123");
  EXPECT_EQ(TextView(text), "XY12");
  AppendChar(text, 'Z');
  EXPECT_EQ(TextView(text), "XY12");
}

// A terminal sequence cut short would do something else, so it goes in whole or not at all.
TEST(TextTest, AppendWholeTakesAllOrNothing) {
  Text<4> text;
  SetText(text, "AB");
  EXPECT_FALSE(AppendWhole(text, "CDE"));
  EXPECT_EQ(TextView(text), "AB");
  EXPECT_TRUE(AppendWhole(text, "CD"));
  EXPECT_EQ(TextView(text), "ABCD");
  EXPECT_TRUE(AppendWhole(text, ""));
  EXPECT_FALSE(AppendWhole(text, "E"));
  EXPECT_EQ(TextView(text), "ABCD");
}

}  // namespace
