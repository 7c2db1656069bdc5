#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// The small XML dialect ADO writes. A conforming XML parser would turn the literal TAB, CR and LF
// that ADO leaves inside attribute values into spaces, so this scanner keeps them as they stand.
// It knows start tags, end tags, comments and processing instructions; DOCTYPE, entity
// declarations, CDATA and text between tags are refused.
namespace korvane::exchange::detail {

// The file's text as UTF-8, whatever its encoding: a view into bytes, or into converted when
// the text had to be converted. Throws korvane::Error for anything that is not text in UTF-8 or
// UTF-16LE with its byte-order mark, and for a NUL, which no XML text holds.
QByteArrayView decodeToUtf8(const QByteArray& bytes, QByteArray& converted);

// The start of the first sequence that is not UTF-8 (overlong forms and surrogates included), or
// nullptr when all of it is.
const char* firstInvalidUtf8(const char* p, const char* end);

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

struct Tag
{
    enum class Kind { Start, End, EndOfInput };
    Kind kind = Kind::EndOfInput;
    RawName name;
    bool selfClosing = false;
    qsizetype offset = 0;
    std::vector<RawAttribute> attributes;
};

class TagScanner
{
public:
    explicit TagScanner(QByteArrayView text);

    // Fills tag with the next start or end tag; white space, comments and processing
    // instructions between tags are passed over.
    void next(Tag& tag);

    // The value with its references resolved.
    QString value(const RawAttribute& attribute) const;
    // Same, as UTF-8 appended to out.
    void appendValueUtf8(const RawAttribute& attribute, QByteArray& out) const;

    int lineAt(qsizetype offset) const;
    [[noreturn]] void fail(qsizetype offset, const QString& reason) const;

private:
    RawName readName(const char* what);
    void skipWhiteSpace();
    bool atEnd() const { return m_pos >= m_end; }

    const char* m_begin;
    const char* m_end;
    const char* m_pos;
};

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b);

// Valid UTF-8 as text. QString::fromUtf8 would drop a U+FEFF at the start, which inside a
// document is a character like any other.
QString textFromUtf8(QByteArrayView utf8);

} // namespace korvane::exchange::detail
