#include "catalogue/search/MisreadReading.h"

#include "catalogue/search/LikeCharacters.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace korvane::search {

namespace {

// The characters that are read for one another in a marking of a millimetre or two, each class
// with the reason its members are confused. Letters stand for both of their cases. Everything
// else (the similar reading, the engines' patterns and expressions) is made from this table.
constexpr std::array<std::string_view, 7> lookalikeClasses {
    "0ODQ", // a closed ring: 0 and O differ only in width, D is a ring with one flat side, Q a
            // ring whose tail is lost in the mark
    "1IL7", // one upright stroke: 1, I and l are the same line; a short foot makes it L, a
            // short flag 7
    "2Z", // the same zigzag, its top round or flat
    "5S", // the same double curve, one corner sharp or round
    "6G", // a ring open at the top right; the bar of G wears away
    "8B", // two loops stacked; the flat back of B prints round
    "UV", // an open cup; the round or pointed bottom is lost at this size
};

// What a character shows when the part is turned by 180°, each pair both ways. As marked, so
// letter case matters here: u turned is n, while U turned is no character.
constexpr std::array<std::pair<char, char>, 15> rotatedImages {{
    {'0', '0'},
    {'1', '1'},
    {'8', '8'},
    {'6', '9'},
    {'H', 'H'},
    {'I', 'I'},
    {'N', 'N'},
    {'O', 'O'},
    {'S', 'S'},
    {'X', 'X'},
    {'Z', 'Z'},
    {'M', 'W'},
    {'u', 'n'},
    {'d', 'p'},
    {'b', 'q'},
}};

// The characters of a text as LIKE steps through them, each as UTF-8.
std::vector<std::string> characters(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));
    std::vector<std::string> result;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t next = like::nextCharacter(bytes, i);
        result.emplace_back(bytes.substr(i, next - i));
        i = next;
    }
    return result;
}

ReadingCharacter wildcardOrNull(const std::string& character)
{
    if (character == "%")
        return {ReadingCharacter::Kind::AnyRun, {}};
    if (character == "_")
        return {ReadingCharacter::Kind::AnyOne, {}};
    return {ReadingCharacter::Kind::OneOf, {}};
}

// Adds a character unless the list holds it already, letters compared without case.
void addOnce(std::vector<std::string>& list, const std::string& character)
{
    const std::string key = like::folded(character);
    if (std::none_of(list.begin(), list.end(), [&](const std::string& c) { return like::folded(c) == key; }))
        list.push_back(character);
}

// The character itself first, then the other members of its class.
std::vector<std::string> lookalikes(const std::string& character)
{
    std::vector<std::string> result {character};
    if (character.size() != 1)
        return result;
    const char key = like::folded(character[0]);
    for (const std::string_view members : lookalikeClasses) {
        if (std::none_of(members.begin(), members.end(), [&](char m) { return like::folded(m) == key; }))
            continue;
        for (const char member : members)
            addOnce(result, std::string(1, member));
    }
    return result;
}

std::optional<char> imageOf(char c)
{
    for (const auto& [a, b] : rotatedImages) {
        if (c == a)
            return b;
        if (c == b)
            return a;
    }
    return std::nullopt;
}

// What a character that stands for both cases of a letter may be upside down.
std::vector<std::string> imagesOf(const std::string& character)
{
    std::vector<std::string> result;
    if (character.size() != 1)
        return result;
    const char c = character[0];
    const bool letter = like::isAsciiLetter(c);
    for (const char each : {letter ? char(c & ~0x20) : c, letter ? char(c | 0x20) : c})
        if (const auto image = imageOf(each))
            addOnce(result, std::string(1, *image));
    return result;
}

} // namespace

Reading plainReading(const QString& text)
{
    Reading reading;
    for (const std::string& character : characters(text)) {
        ReadingCharacter position = wildcardOrNull(character);
        if (position.kind == ReadingCharacter::Kind::OneOf)
            position.characters = {character};
        reading.push_back(std::move(position));
    }
    return reading;
}

Reading similarReading(const QString& text)
{
    Reading reading;
    for (const std::string& character : characters(text)) {
        ReadingCharacter position = wildcardOrNull(character);
        if (position.kind == ReadingCharacter::Kind::OneOf)
            position.characters = lookalikes(character);
        reading.push_back(std::move(position));
    }
    return reading;
}

std::optional<Reading> rotatedReading(const QString& text, bool similar)
{
    std::vector<std::string> typed = characters(text);
    std::reverse(typed.begin(), typed.end());
    Reading reading;
    for (const std::string& character : typed) {
        ReadingCharacter position = wildcardOrNull(character);
        if (position.kind == ReadingCharacter::Kind::OneOf) {
            for (const std::string& candidate : similar ? lookalikes(character) : std::vector {character})
                for (const std::string& image : imagesOf(candidate))
                    addOnce(position.characters, image);
            if (position.characters.empty())
                return std::nullopt;
        }
        reading.push_back(std::move(position));
    }
    return reading;
}

QString readingText(const Reading& reading)
{
    std::string text;
    for (const ReadingCharacter& position : reading) {
        switch (position.kind) {
        case ReadingCharacter::Kind::AnyRun:
            text += '%';
            break;
        case ReadingCharacter::Kind::AnyOne:
            text += '_';
            break;
        case ReadingCharacter::Kind::OneOf:
            text += position.characters.front();
            break;
        }
    }
    return QString::fromStdString(text);
}

} // namespace korvane::search
