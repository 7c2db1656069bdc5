#pragma once

#include "maintenance/exchange/TextInput.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// The small XML dialect ADO writes. A conforming XML parser would turn the literal TAB, CR and LF
// that ADO leaves inside attribute values into spaces, so this scanner keeps them as they stand.
// It knows start tags, end tags, comments and processing instructions; DOCTYPE, entity
// declarations, CDATA and text between tags are refused.
namespace korvane::exchange::detail {

// Any tag or row but one holding a long value fits in far less: room beyond this, taken for one,
// is given back once it is read.
inline constexpr qsizetype longValueBytes = qsizetype(16) << 20;

struct RawName
{
    QByteArrayView prefix; // empty when the name has no prefix
    QByteArrayView local;
    QByteArrayView qualified;
};

struct RawAttribute
{
    RawName name;
    QByteArrayView value; // between the quotes, references not yet resolved
    bool hasReference = false;
    qsizetype offset = 0;
};

// A tag's names and values are views into the scanner's text: they hold until the next tag is read.
struct Tag
{
    enum class Kind { Start, End, EndOfInput };
    Kind kind = Kind::EndOfInput;
    RawName name;
    bool selfClosing = false;
    qsizetype offset = 0;
    int line = 1; // where offset is
    std::vector<RawAttribute> attributes;
};

// Reads the text a piece at a time, holding what is left of the piece and the tag it is in.
class TagScanner
{
public:
    explicit TagScanner(TextInput& input);

    // Passes over white space; true when a tag begins there.
    bool opensWithTag();
    // Fills tag with the next start or end tag; white space, comments and processing
    // instructions between tags are passed over.
    void next(Tag& tag);

    // Gives back the room a tag of a long value took, once its values are read: the tag's views
    // end here rather than at the next tag.
    void releaseLongTag();

    // The value with its references resolved.
    QString value(const RawAttribute& attribute) const;
    // Same, as UTF-8 appended to out.
    void appendValueUtf8(const RawAttribute& attribute, QByteArray& out) const;

    // An offset in the tag read last, or past it.
    int lineAt(qsizetype offset) const;
    [[noreturn]] void fail(qsizetype offset, const QString& reason) const;
    [[noreturn]] void failAtLine(int line, const QString& reason) const;
    // The count of lines at the end of the text read so far.
    LineCount linesAtEnd() const;

private:
    // A tag was cut by the end of the text read so far: it is read again with more.
    struct Cut
    { };

    void drop(qsizetype keep);
    bool more(qsizetype keep);
    void ensure(qsizetype bytes);
    void passWhiteSpace();
    void passBeyond(const char* close, qsizetype opening, int line, const QString& unclosed);
    void readTag(Tag& tag);
    RawName readName(const char* what);
    void skipWhiteSpace();
    bool atEnd();
    void cut()
    {
        if (!m_ended)
            m_cut = true;
    }
    qsizetype offsetOf(const char* p) const { return m_base + (p - m_begin); }
    int pinLine(qsizetype offset);

    TextInput& m_input;
    QByteArray m_text;
    qsizetype m_base = 0; // the offset of m_text's first byte in the whole text
    bool m_ended = false; // m_text holds the last of the text
    bool m_cut = false; // the tag being read met the end of m_text
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
    const char* m_pos = nullptr;
    qsizetype m_lineOffset = 0; // where m_lines counts, never before m_base
    LineCount m_lines;
};

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b);

// Valid UTF-8 as text. QString::fromUtf8 would drop a U+FEFF at the start, which inside a
// document is a character like any other.
QString textFromUtf8(QByteArrayView utf8);

} // namespace korvane::exchange::detail
