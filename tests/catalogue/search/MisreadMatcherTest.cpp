#include "catalogue/search/MisreadMatcher.h"

#include "QtPrinters.h"
#include "catalogue/search/MisreadExpansion.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

using namespace korvane::search;

namespace {

constexpr MisreadOptions plain {};
constexpr MisreadOptions similar {true, false};
constexpr MisreadOptions rotated {false, true};
constexpr MisreadOptions both {true, true};

std::string describe(MisreadOptions options)
{
    return std::string(options.similar ? " similar" : "") + (options.rotated ? " rotated" : "");
}

MatchGroup classify(const MisreadMatcher& matcher, const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    return matcher.classify(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The markings of a small catalogue, some of them misreadings of others.
const QStringList markings
    = {"1A", "1a", "A1A", "1AB", "IA", "lA", "LA", "7A", "1-A", "1 A", "中1A", "中IA", "6W", "GW", "M9", "m9", "W6",
        "9M", "MG", "1U", "1u", "n1", "N1", "U1", "u1", "V1", "1N", "1n", "5W", "SW", "MS", "M5", "0D", "OD", "QO",
        "DQ", "8S", "S8", "58", "5B", "B5", "SB", "%", "_x", "", "Ü1", "1Ü", "x6y", "dq", "bp", "pq", "q1ð"};

} // namespace

// For each misread code and options, the markings it must find and the group of each; every
// other marking is found in no group.
TEST(MisreadMatcherTest, FindsEachMisreadingInItsGroup)
{
    using enum MatchGroup;
    struct Case
    {
        const char* text;
        MisreadOptions options;
        std::map<QString, MatchGroup> found;
    };
    const Case cases[] = {
        // Without options, the plain search alone: contains the text, ASCII letters without case.
        {"1A", plain, {{"1A", Exact}, {"1a", Exact}, {"A1A", Exact}, {"1AB", Exact}, {"中1A", Exact}}},
        {"1A", similar,
            {{"1A", Exact}, {"1a", Exact}, {"A1A", Exact}, {"1AB", Exact}, {"中1A", Exact}, {"IA", Similar},
                {"lA", Similar}, {"LA", Similar}, {"7A", Similar}, {"中IA", Similar}}},
        // A has no image: the rotated reading is impossible, only the plain one is searched.
        {"1A", rotated, {{"1A", Exact}, {"1a", Exact}, {"A1A", Exact}, {"1AB", Exact}, {"中1A", Exact}}},
        // The typed case never matters: "ia" is the plain search's "IA".
        {"ia", similar,
            {{"IA", Exact}, {"1A", Similar}, {"1a", Similar}, {"A1A", Similar}, {"1AB", Similar}, {"中1A", Similar},
                {"lA", Similar}, {"LA", Similar}, {"7A", Similar}, {"中IA", Exact}}},
        // 6W upside down is M9; the turned reading is not the reversed one (W6) nor 9M.
        {"6W", rotated, {{"6W", Exact}, {"M9", Rotated}, {"m9", Rotated}}},
        {"6W", similar, {{"6W", Exact}, {"GW", Similar}}},
        // Both: G has no image, so the turned look-alikes of 6 are 9 alone.
        {"6W", both, {{"6W", Exact}, {"GW", Similar}, {"M9", Rotated}, {"m9", Rotated}}},
        {"M9", rotated, {{"M9", Exact}, {"m9", Exact}, {"6W", Rotated}}},
        // u turns into n and U into nothing, but the comparison folds case: both give n1.
        {"1u", rotated, {{"1U", Exact}, {"1u", Exact}, {"n1", Rotated}, {"N1", Rotated}}},
        {"1U", rotated, {{"1U", Exact}, {"1u", Exact}, {"n1", Rotated}, {"N1", Rotated}}},
        // N stays N and n turns into u: N1 upside down is 1N or 1u.
        {"N1", rotated,
            {{"N1", Exact}, {"n1", Exact}, {"1N", Rotated}, {"1n", Rotated}, {"1U", Rotated}, {"1u", Rotated}}},
        // 5 has no image, but its look-alike S has: with both options 5W upside down is MS.
        {"5W", rotated, {{"5W", Exact}}},
        {"5W", both, {{"5W", Exact}, {"SW", Similar}, {"MS", Rotated}}},
        // A key that both readings find is in the first group that finds it.
        {"8S", both, {{"8S", Exact}, {"B5", Similar}, {"S8", Rotated}}},
        {"0D", similar, {{"0D", Exact}, {"OD", Similar}, {"QO", Similar}, {"DQ", Similar}, {"dq", Similar}}},
        // d and p, b and q turn into each other.
        {"bp", rotated, {{"bp", Exact}, {"dq", Rotated}, {"DQ", Rotated}}},
        {"dq", rotated, {{"dq", Exact}, {"DQ", Exact}, {"bp", Rotated}}},
        // _ and % keep their meaning, and are their own image.
        {"8_", rotated, {{"8S", Exact}, {"S8", Rotated}, {"58", Rotated}}},
        {"6%", rotated,
            {{"6W", Exact}, {"W6", Exact}, {"x6y", Exact}, {"M9", Rotated}, {"m9", Rotated}, {"9M", Rotated}}},
        {"%", both, {}}, // every marking, and all exact: filled in below
        // A character outside ASCII has no look-alike and no image.
        {"Ü1", both, {{"Ü1", Exact}}},
        {"q1ð", rotated, {{"q1ð", Exact}}},
        // A character that is not in a class stays as it is in the similar reading.
        {"1-A", similar, {{"1-A", Exact}}},
        {"1 A", both, {{"1 A", Exact}}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const MisreadMatcher matcher(text, c.options);
        std::map<QString, MatchGroup> expected = c.found;
        if (text == QLatin1String("%"))
            for (const QString& marking : markings)
                expected[marking] = Exact;
        for (const QString& marking : markings) {
            const auto wanted = expected.find(marking);
            EXPECT_EQ(classify(matcher, marking), wanted == expected.end() ? None : wanted->second)
                << "'" << c.text << "'" << describe(c.options) << " for marking '" << marking.toStdString() << "'";
        }
    }
}

// The rotated reading of texts, written with each character's first choice, or none.
TEST(MisreadMatcherTest, ReadsTheTextUpsideDown)
{
    struct Case
    {
        const char* text;
        bool similar;
        const char* reading; // nullptr: none
    };
    const Case cases[] = {
        {"6W", false, "M9"},
        {"M9", false, "6W"},
        {"1u", false, "n1"},
        {"1U", false, "n1"},
        {"NOSE", false, nullptr},
        {"NOS", false, "SON"},
        {"HIX", false, "XIH"},
        {"Z8010", false, "0108Z"},
        {"dpbq", false, "bqdp"},
        {"mw", false, "MW"},
        {"8_%6", false, "9%_8"},
        {"", false, ""},
        {"5W", false, nullptr},
        {"5W", true, "MS"},
        {"2", false, nullptr},
        {"2", true, "Z"},
        {"A", true, nullptr},
        {"7", true, "1"},
        {"中", true, nullptr},
    };
    for (const Case& c : cases) {
        const auto reading = rotatedReading(QString::fromUtf8(c.text), c.similar);
        ASSERT_EQ(reading.has_value(), c.reading != nullptr) << c.text;
        if (reading) {
            EXPECT_EQ(readingText(*reading), QString::fromUtf8(c.reading)) << c.text;
        }
        EXPECT_EQ(
            MisreadMatcher(QString::fromUtf8(c.text), {c.similar, true}).hasRotatedReading(), c.reading != nullptr)
            << c.text;
    }
    // N stands for N or u upside down, and with similar each look-alike is turned on its own.
    EXPECT_EQ(likePatterns(*rotatedReading(QStringLiteral("N1"), false)),
        QStringList({QStringLiteral("%1N%"), QStringLiteral("%1u%")}));
    EXPECT_EQ(likePatterns(*rotatedReading(QStringLiteral("0"), true)),
        QStringList({QStringLiteral("%0%"), QStringLiteral("%O%"), QStringLiteral("%p%"), QStringLiteral("%b%")}));
}

// Long texts and texts with an inner % take the other way through the matcher; a key must come
// out the same.
TEST(MisreadMatcherTest, LongTextsAndInnerWildcardsFindTheSameGroups)
{
    using enum MatchGroup;
    const QString longKey = QStringLiteral("0123456789").repeated(7); // 70 characters
    QString misread = longKey.mid(2, 66);
    misread.replace(QLatin1Char('5'), QLatin1Char('S')).replace(QLatin1Char('8'), QLatin1Char('B'));
    EXPECT_EQ(classify(MisreadMatcher(longKey.mid(2, 66), both), longKey), Exact);
    EXPECT_EQ(classify(MisreadMatcher(misread, similar), longKey), Similar);
    EXPECT_EQ(classify(MisreadMatcher(misread, plain), longKey), None);
    EXPECT_EQ(classify(MisreadMatcher(misread + QLatin1Char('x'), both), longKey), None);

    // 6%W with the turned reading M%9.
    EXPECT_EQ(classify(MisreadMatcher(QStringLiteral("6%W"), rotated), QStringLiteral("Mx9")), Rotated);
    EXPECT_EQ(classify(MisreadMatcher(QStringLiteral("6%W"), rotated), QStringLiteral("6xW")), Exact);
    EXPECT_EQ(classify(MisreadMatcher(QStringLiteral("6%W"), rotated), QStringLiteral("9xM")), None);
    EXPECT_EQ(classify(MisreadMatcher(QStringLiteral("S%B"), similar), QStringLiteral("a5-中-8b")), Similar);
    EXPECT_EQ(classify(MisreadMatcher(QStringLiteral("S%B"), similar), QStringLiteral("8-5")), None);
}

TEST(MisreadMatcherTest, NamesItsGroups)
{
    EXPECT_EQ(matchGroupName(MatchGroup::Exact), QStringLiteral("exact"));
    EXPECT_EQ(matchGroupName(MatchGroup::Similar), QStringLiteral("similar"));
    EXPECT_EQ(matchGroupName(MatchGroup::Rotated), QStringLiteral("rotated"));
    EXPECT_TRUE(matchGroupName(MatchGroup::None).isEmpty());
}
