/*
 * Checks LikeMatcher against hand-picked answers, against the patterns that match every text, and
 * against SQLite's LIKE. The like helper builds a matcher for one pattern and hands it the text as
 * UTF-8. The random test puts the same pair to a prepared statement and to the helper, and stops
 * at the first difference.
 */
#include "catalogue/search/LikeMatcher.h"

#include "QtPrinters.h"
#include "catalogue/db/sqlite/Sqlite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using korvane::search::LikeMatcher;

namespace {

bool like(const QString& pattern, const QString& text)
{
    // The bytes need a name because the view only points into them. Passing their size keeps a NUL
    // inside the text from ending it early.
    const QByteArray utf8 = text.toUtf8();
    return LikeMatcher(pattern).matches(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace

TEST(LikeMatcherTest, KnownCases)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Case is ignored for ASCII letters alone, so %1a% finds X1AY but %é% does not find É. An
    // underscore takes one character, not one byte: 中 is three bytes in UTF-8, yet _ matches it
    // and __ does not. Pieces between percent signs may not overlap, so %ab%ab needs abab and
    // fails on ab.
    const Case cases[] = {
        {"%1A%", "1A", true},
        {"%1A%", "A1AB", true},
        {"%1a%", "X1AY", true},
        {"%1A%", "1 A", false},
        {"%%", "", true},
        {"%", "anything", true},
        {"", "", true},
        {"", "x", false},
        {"_", "", false},
        {"_", "中", true},
        {"__", "中", false},
        {"%_%", "", false},
        {"a%b", "ab", true},
        {"a%b", "axxb", true},
        {"a%b", "axxbc", false},
        {"%a%a%", "aa", true},
        {"%a%a%", "a", false},
        {"%é%", "É", false},
        {"%e%", "É", false},
        {"%O'N%", "O'NEIL", true},
        {"B_8%", "BC847", true},
        {"%8_7", "BC847", true},
        {"%8__", "BC847", true},
        {"%8___", "BC847", false},
        {"%ab%ab", "abab", true},
        {"%ab%ab", "ab", false},
        {"ß%", "SS", false},
        {"%中_%", "中国人", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(like(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.matches)
            << c.pattern << " ~ " << c.text;
}

// Only a pattern of nothing but % matches every text, the empty one and one with a NUL too.
TEST(LikeMatcherTest, MatchesEveryTextOnlyForPercentSignsAlone)
{
    // The backslash row shows that it escapes nothing: the pattern asks for a backslash in the
    // text.
    const struct
    {
        const char* pattern;
        bool everyText;
    } cases[] = {{"%", true}, {"%%", true}, {"%%%", true}, {"", false}, {"_", false}, {"%_%", false}, {"a%", false},
        {"%a", false}, {"%a%", false}, {"%\\%", false}, {"% %", false}};
    for (const auto& [pattern, everyText] : cases) {
        const LikeMatcher matcher(QString::fromUtf8(pattern));
        EXPECT_EQ(matcher.matchesEveryText(), everyText) << pattern;
        if (!everyText)
            continue;
        // The length 3 is given because a view made from the bare literal would end at the NUL,
        // after one character.
        for (const std::string_view text : {std::string_view(), std::string_view("a\0b", 3), std::string_view("晶")})
            EXPECT_TRUE(matcher.matches(text)) << pattern;
    }
}

// The engine's own LIKE is the judge: random texts against random patterns, and against
// patterns cut from the texts themselves so that many of them match.
TEST(LikeMatcherTest, GivesTheEnginesAnswerForRandomTextsAndPatterns)
{
    // Declared before the connection, so the connection is closed before the folder is removed.
    QTemporaryDir dir;
    korvane::sqlite::Connection connection(
        dir.filePath(QStringLiteral("like.db")), korvane::sqlite::Connection::Mode::Create);
    korvane::db::Statement engine = connection.prepare(QStringLiteral("SELECT ?1 LIKE ?2"));
    // The two wildcards must stay last, since randomText leaves them out by shortening the range
    // of its pick.
    const QStringList alphabet
        = {"a", "A", "b", "B", "z", "1", "'", " ", "-", "é", "É", "ß", "中", "\U0001F600", QString(QChar(0)), "%", "_"};
    std::mt19937 random(20071017);
    const auto randomText = [&](int maxLength, bool wildcards) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i) {
            // Both bounds are inclusive. With 17 entries the index runs to 16 with wildcards and
            // to 14 without, where the last pick is the NUL.
            const auto pick
                = std::uniform_int_distribution<qsizetype>(0, alphabet.size() - (wildcards ? 1 : 3))(random);
            text += alphabet[pick];
        }
        return text;
    };
    int agreed = 0;
    int matched = 0;
    for (int round = 0; round < 40000; ++round) {
        const QString text = randomText(8, round % 7 == 0);
        QString pattern;
        if (round % 2 == 0) {
            pattern = randomText(6, true);
        } else {
            // A piece of the text, wrapped and sprinkled with wildcards.
            const auto from = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
            // The length is clipped at the end of the text, and an empty text gives an empty
            // piece. From BAz1, a start of 1 and a length of 2 give Az, which may become A_z and
            // then %A_z%.
            pattern = text.mid(from, std::uniform_int_distribution<qsizetype>(0, 4)(random));
            for (const char* wildcard : {"%", "_"})
                if (random() % 3 == 0)
                    pattern.insert(
                        std::uniform_int_distribution<qsizetype>(0, pattern.size())(random), QLatin1String(wildcard));
            if (random() % 2)
                pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        }
        engine.bindText(1, text);
        engine.bindText(2, pattern);
        ASSERT_TRUE(engine.step());
        const bool expected = engine.int64(0) == 1;
        // SQLite takes new bindings only on a statement that has been reset after a step, so this
        // comes before the next round binds.
        engine.reset();
        matched += expected ? 1 : 0;
        ASSERT_EQ(like(pattern, text), expected)
            << "'" << text.toStdString() << "' LIKE '" << pattern.toStdString() << "'";
        ++agreed;
    }
    EXPECT_EQ(agreed, 40000);
    EXPECT_GT(matched, 5000); // the cases are not all misses
}
