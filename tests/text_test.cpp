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
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}, {65535, "65535"}, {4294967295u, "4294967295"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(TextView(DecimalText(value)), text) << "value " << value;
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

}  // namespace
