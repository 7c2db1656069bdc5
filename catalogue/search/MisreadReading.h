#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace korvane::search {

// How a code may have been misread off a small part, beside the plain reading of the text.
struct MisreadOptions
{
    bool similar = false; // a character may be one of its look-alikes
    bool rotated = false; // the part may have been read upside down

    friend bool operator==(const MisreadOptions&, const MisreadOptions&) = default;
};

// One character of a reading, with LIKE's meaning: % a run of any characters, _ any one
// character, or one of a few characters.
struct ReadingCharacter
{
    enum class Kind { AnyRun, AnyOne, OneOf };

    Kind kind = Kind::OneOf;
    // OneOf: the characters it stands for, each as UTF-8. An ASCII letter stands for both of its
    // cases, as LIKE compares them, and no letter is there twice. The first is the character as
    // typed where the reading keeps it.
    std::vector<std::string> characters;

    friend bool operator==(const ReadingCharacter&, const ReadingCharacter&) = default;
};

// What a search text stands for between the two % that the search puts around it.
using Reading = std::vector<ReadingCharacter>;

// The text as the plain search reads it: each character itself, % and _ with their LIKE meaning.
Reading plainReading(const QString& text);

// Each character of the text that has look-alikes stands for all of them; the others, % and _
// among them, stay as the plain reading has them.
Reading similarReading(const QString& text);

// The marking that shows as the text when the part is turned by 180°: the text from its end,
// each character replaced by what it looks like upside down. % and _ are their own image.
//
// Letters: the comparison folds ASCII case, so a letter typed in either case stands for the
// images of both of its cases: "1u" and "1U" both give "n1" ('u' turns into 'n', 'U' into
// nothing), and "N" gives N or u. With similar, each character first stands for its look-alikes
// and then each of those that has an image is turned ("5W" gives "MS": 5 has no image, but its
// look-alike S has), since what the eye confuses is the turned marking it sees.
//
// None when a character (or, with similar, every look-alike of it) has no image: the text then
// has no rotated reading and only the plain one is searched.
std::optional<Reading> rotatedReading(const QString& text, bool similar);

// The reading written as a LIKE text (without the outer %), each character as its first choice.
QString readingText(const Reading& reading);

} // namespace korvane::search
