#include "core/Excerpt.h"

#include <gtest/gtest.h>

using korvane::excerpt;

// Bytes up to the limit are quoted whole; longer ones are cut at it and end in an ellipsis.
TEST(ExcerptTest, QuotesUpToTheLimitAndMarksWhatIsCut)
{
    EXPECT_EQ(excerpt("", 4), QString());
    EXPECT_EQ(excerpt("z:row", 5), QStringLiteral("z:row"));
    EXPECT_EQ(excerpt("z:rows", 5), QStringLiteral("z:row…"));
    EXPECT_EQ(excerpt("器件", 6), QStringLiteral("器件"));
    EXPECT_EQ(excerpt("器件型号", 6), QStringLiteral("器件…"));
}
