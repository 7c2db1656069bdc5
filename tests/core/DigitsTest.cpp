#include "core/Digits.h"

#include <gtest/gtest.h>

using korvane::digitValue;

// A digit counts in a base only below it; letters in either case, anything else is no digit.
TEST(DigitsTest, ADigitHasItsValueOnlyInTheBasesItBelongsTo)
{
    EXPECT_EQ(digitValue('0', 8), 0);
    EXPECT_EQ(digitValue('7', 8), 7);
    EXPECT_EQ(digitValue('8', 8), -1);
    EXPECT_EQ(digitValue('9', 10), 9);
    EXPECT_EQ(digitValue('a', 10), -1);
    EXPECT_EQ(digitValue('a', 16), 10);
    EXPECT_EQ(digitValue('F', 16), 15);
    EXPECT_EQ(digitValue('f', 16), 15);
    EXPECT_EQ(digitValue('g', 16), -1);
    EXPECT_EQ(digitValue('%', 16), -1);
    EXPECT_EQ(digitValue(' ', 16), -1);
    EXPECT_EQ(digitValue('\xC3', 16), -1);
}
