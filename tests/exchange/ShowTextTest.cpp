#include "TestSupport.h"

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

struct ShowCase
{
    const char* name;
    Value value;
    QString shown;

    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ShowCase> showCases()
{
    return {
        {"null", null, QStringLiteral("\\N")},
        {"empty", text(""), QString()},
        {"backslash N is not null", text("\\N"), QStringLiteral("\\\\N")},
        {"tab", text("a\tb"), QStringLiteral("a\\tb")},
        {"CR LF", text("one\r\ntwo"), QStringLiteral("one\\r\\ntwo")},
        {"lone CR and LF", text("\r\n\n\r"), QStringLiteral("\\r\\n\\n\\r")},
        {"backslashes", text("C:\\dir\\"), QStringLiteral("C:\\\\dir\\\\")},
        {"other controls as they are", text("\x01\x1b"), QStringLiteral("\x01\x1b")},
        {"quotes and markup as they are", text("'\"&<>"), QStringLiteral("'\"&<>")},
        {"non-ASCII as it is", text("\xED\x95\x9C \xF0\x9D\x9B\xBC"),
            QString::fromUtf8("\xED\x95\x9C \xF0\x9D\x9B\xBC")},
        {"spaces as they are", text("  "), QStringLiteral("  ")},
    };
}

class ShowText : public ::testing::TestWithParam<ShowCase>
{ };

TEST_P(ShowText, showsTheValueOnOneLine)
{
    EXPECT_EQ(showText(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Dump, ShowText, ::testing::ValuesIn(showCases()), [](const ::testing::TestParamInfo<ShowCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
