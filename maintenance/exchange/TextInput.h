#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace korvane::exchange::detail {

// Where the bytes of an exchange file come from, a piece at a time.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to most bytes into into; 0 once the bytes have ended.
    virtual qsizetype read(char* into, qsizetype most) = 0;
    // The number of bytes there are, when known before they are read.
    virtual std::optional<qint64> size() const = 0;
};

// Lines as the messages number them: a CR, an LF and a CR LF each end one.
struct LineCount
{
    int line = 1;
    bool afterCr = false;

    void advance(const char* p, const char* end);
    // The line at at, counting on from p, which stands where this count stands.
    int lineAt(const char* p, const char* at) const;
};

// The start of the first sequence that is not UTF-8 (overlong forms and surrogates included), or
// nullptr when all of it is.
const char* firstInvalidUtf8(const char* p, const char* end);

// The text of an exchange file as UTF-8, whatever its encoding (UTF-8 with or without its
// byte-order mark, UTF-16LE with FF FE), read a piece at a time. A file that is no text, or whose
// text holds a NUL, is refused with the reason the whole file gives: one found late still counts
// before any fault of the document, which is why finish() reads what is left.
class TextInput
{
public:
    TextInput(ByteSource& source, qsizetype chunkBytes);
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // Reads the start and tells the encoding. Throws korvane::Error for what is no text file.
    void start();
    // Appends the next piece of the text to text; false once the text has ended. Throws
    // korvane::Error for the file's first fault of encoding, having read it to its end.
    // linesAtEnd: the count at the end of the text given so far, which the reader of the text
    // keeps: the lines are counted once, and here only for a message.
    bool appendTo(QByteArray& text, const LineCount& linesAtEnd);
    // The size of the whole text in bytes, when known before it is read.
    std::optional<qsizetype> textSize() const;
    // Reads the rest of the file and throws the fault of encoding found in it, if any: such a
    // fault counts before one of the document that was found first.
    void finish(const LineCount& linesAtEnd);

private:
    enum class Encoding { None, Utf8, Utf16Le };

    void readMore();
    void step(QByteArray* text);
    void stepUtf8(QByteArray* text);
    void stepUtf16(QByteArray* text);
    void keepFrom(qsizetype consumed);
    bool faulty() const { return m_refusal || m_broken || m_nul; }
    void refuseIfFaulty() const;
    void drain();
    QString nulAt(int line) const;

    ByteSource& m_source;
    qsizetype m_chunk;
    std::unique_ptr<char[]> m_raw;
    qsizetype m_capacity;
    qsizetype m_size = 0; // bytes read and not yet turned into text
    bool m_ended = false;
    qint64 m_bodyBytes = 0; // after the byte-order mark
    qsizetype m_markBytes = 0;
    Encoding m_encoding = Encoding::None;
    LineCount m_lines; // at the start of the bytes not yet turned into text
    int m_utf16Line = 1;
    QByteArray m_converted;
    std::optional<QString> m_refusal; // the file is no text
    std::optional<QString> m_broken; // the text is not in its encoding
    std::optional<QString> m_nul;
};

} // namespace korvane::exchange::detail
