/*
 * Turns a misread search text into what a database can evaluate with LIKE alone. expandMisread
 * gets one reading for each option set and has it written in two ways: as a list of plain
 * patterns, left empty when there would be too many, and as one pattern over a column rewritten by
 * replace(). Both are built for each reading, so a caller can choose by whether the list is empty.
 */
#include "catalogue/search/MisreadExpansion.h"

#include "catalogue/search/LikeCharacters.h"

#include <algorithm>
#include <set>
#include <string>

namespace korvane::search {

namespace {

using Block = std::set<std::string>; // characters folded

// Folded and sorted, two positions compare equal whatever the order of their choices: {5, S} and
// {S, 5} both become {5, s}.
std::set<std::string> foldedCharacters(const ReadingCharacter& position)
{
    std::set<std::string> result;
    for (const std::string& c : position.characters)
        result.insert(like::folded(c));
    return result;
}

QString sqlLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

ReadingExpansion expansion(const Reading& reading)
{
    return {likePatterns(reading), canonicalForm(reading)};
}

} // namespace

// The patterns are counted before the first is built, and the count is checked after each factor,
// so a long text stops early. Each OneOf position must hold at least one character. The similar
// reading of "5S" has 2 * 2 = 4 patterns, in the order %5S%, %55%, %SS%, %S5%; an empty reading
// has one, %%.
QStringList likePatterns(const Reading& reading, qsizetype limit)
{
    qsizetype count = 1;
    for (const ReadingCharacter& position : reading) {
        if (position.kind == ReadingCharacter::Kind::OneOf)
            count *= qsizetype(position.characters.size());
        if (count > limit)
            return {};
    }
    QStringList patterns;
    // An odometer over the choices, the first character's turning slowest.
    std::vector<std::size_t> choice(reading.size(), 0);
    for (;;) {
        std::string pattern = "%";
        for (std::size_t i = 0; i < reading.size(); ++i) {
            const ReadingCharacter& position = reading[i];
            if (position.kind == ReadingCharacter::Kind::AnyRun)
                pattern += '%';
            else if (position.kind == ReadingCharacter::Kind::AnyOne)
                pattern += '_';
            else
                pattern += position.characters[choice[i]];
        }
        patterns << QString::fromStdString(pattern + '%');
        // Steps to the next combination from the right: wildcards have no wheel, a wheel that
        // wraps returns to 0 and carries to the left, and i reaches 0 once all have wrapped.
        std::size_t i = reading.size();
        for (; i > 0; --i) {
            const ReadingCharacter& position = reading[i - 1];
            if (position.kind != ReadingCharacter::Kind::OneOf)
                continue;
            if (++choice[i - 1] < position.characters.size())
                break;
            choice[i - 1] = 0;
        }
        if (i == 0)
            return patterns;
    }
}

CanonicalForm canonicalForm(const Reading& reading)
{
    // The characters that must compare alike: each character's choices, and whatever shares a
    // choice with them.
    std::vector<Block> blocks;
    for (const ReadingCharacter& position : reading) {
        if (position.kind != ReadingCharacter::Kind::OneOf)
            continue;
        Block merged = foldedCharacters(position);
        // The blocks listed so far are disjoint, so what merged takes in from one of them cannot
        // make it overlap another that was passed over.
        std::erase_if(blocks, [&](const Block& block) {
            if (std::none_of(block.begin(), block.end(), [&](const std::string& c) { return merged.contains(c); }))
                return false;
            merged.insert(block.begin(), block.end());
            return true;
        });
        blocks.push_back(std::move(merged));
    }
    const auto blockOf = [&](const std::string& folded) -> const Block& {
        return *std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) { return block.contains(folded); });
    };

    CanonicalForm form;
    for (const Block& block : blocks) {
        if (block.size() < 2)
            continue;
        const std::string& kept = *block.begin(); // the least: a digit where the block has one
        for (const std::string& c : block) {
            if (c == kept)
                continue;
            // replace() tells cases apart while blocks hold folded letters, so the capital needs a
            // replacement of its own. A capital of the kept letter can stay, as LIKE folds it.
            if (c.size() == 1 && like::isAsciiLetter(c[0]))
                form.replacements.emplace_back(QString(QChar(char16_t(c[0] & ~0x20))), QString::fromStdString(kept));
            form.replacements.emplace_back(QString::fromStdString(c), QString::fromStdString(kept));
        }
    }
    std::string pattern = "%";
    for (const ReadingCharacter& position : reading) {
        switch (position.kind) {
        case ReadingCharacter::Kind::AnyRun:
            pattern += '%';
            break;
        case ReadingCharacter::Kind::AnyOne:
            pattern += '_';
            break;
        case ReadingCharacter::Kind::OneOf: {
            const std::set<std::string> choices = foldedCharacters(position);
            const Block& block = blockOf(*choices.begin());
            // The rotated reading of "NU" is {n} then {N, u}. They merge into the block {n, u},
            // the pattern becomes %nn%, and "un" is found too although the first position takes
            // only n, so exact turns false.
            form.exact = form.exact && choices == block;
            pattern += block.size() < 2 ? position.characters.front() : *block.begin();
            break;
        }
        }
    }
    form.pattern = QString::fromStdString(pattern + '%');
    return form;
}

// The first replacement ends up innermost and so is applied first. The three-argument arg() fills
// its places in one go, so a %1 inside the column or a literal is not expanded.
QString CanonicalForm::expression(const QString& column) const
{
    QString result = column;
    for (const auto& [from, to] : replacements)
        result = QStringLiteral("replace(%1, %2, %3)").arg(result, sqlLiteral(from), sqlLiteral(to));
    return result;
}

MisreadExpansion expandMisread(const QString& text, MisreadOptions options)
{
    MisreadExpansion result;
    result.plainPattern = QLatin1Char('%') + text + QLatin1Char('%');
    if (options.similar)
        result.similar = expansion(similarReading(text));
    if (options.rotated)
        if (const auto reading = rotatedReading(text, options.similar))
            result.rotated = expansion(*reading);
    return result;
}

} // namespace korvane::search
