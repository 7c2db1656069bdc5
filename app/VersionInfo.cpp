/*
 * Finds the version block in a section of a 64-bit ELF executable and looks up its entries. size()
 * and read() each open the file and search its section table through findSection(), while query()
 * works on a block already in memory. fileVersion() joins them, reading the translation first
 * because the path of the version text contains it. A file that cannot be opened or is of another
 * format gives an empty result.
 */
#include "app/VersionInfo.h"

#include <QFile>
#include <cstring>
#include <elf.h>
#include <optional>

namespace korvane::app::versioninfo {

namespace {

struct Span
{
    quint64 offset = 0;
    quint64 size = 0;
};

template <typename T> bool readAt(QFile& file, quint64 offset, T& out)
{
    return file.seek(qint64(offset)) && file.read(reinterpret_cast<char*>(&out), sizeof out) == qint64(sizeof out);
}

std::optional<Span> findSection(const QString& executable)
{
    QFile file(executable);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Elf64_Ehdr header {};
    // The reads below rely on the 64-bit layout and on table entries of exactly this size, and the
    // name table's index must lie within the section table.
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)
        || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    const quint64 fileSize = quint64(file.size());
    Elf64_Shdr names {};
    if (!readAt(file, header.e_shoff + quint64(header.e_shstrndx) * sizeof(Elf64_Shdr), names)
        || names.sh_offset + names.sh_size > fileSize || names.sh_size > (1u << 24))
        return std::nullopt;
    file.seek(qint64(names.sh_offset));
    const QByteArray nameTable = file.read(qint64(names.sh_size));
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        if (!readAt(file, header.e_shoff + quint64(i) * sizeof(Elf64_Shdr), section))
            return std::nullopt;
        // sh_name is an offset into the name table. A name that runs to the table's end is still
        // terminated for strcmp() by the null QByteArray keeps after its data.
        if (section.sh_name >= quint64(nameTable.size()))
            continue;
        if (std::strcmp(nameTable.constData() + section.sh_name, sectionName) != 0)
            continue;
        // A NOBITS section takes up no bytes in the file, so there is nothing to read. Blocks
        // above 1 << 20 bytes, 1 MiB, are refused.
        if (section.sh_type == SHT_NOBITS || section.sh_offset + section.sh_size > fileSize
            || section.sh_size > (1u << 20))
            return std::nullopt;
        return Span {section.sh_offset, section.sh_size};
    }
    return std::nullopt;
}

} // namespace

std::size_t size(const QString& executable)
{
    const auto section = findSection(executable);
    return section ? std::size_t(section->size) : 0;
}

bool read(const QString& executable, QByteArray& block)
{
    const auto section = findSection(executable);
    if (!section)
        return false;
    QFile file(executable);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(section->offset)))
        return false;
    block = file.read(qint64(section->size));
    // A short read or a wrong magic gives false, but block has been overwritten by then.
    return block.size() == qint64(section->size) && block.startsWith("KVI1");
}

bool query(const QByteArray& block, const QString& key, QByteArray& value)
{
    const QByteArray wanted = key.toUtf8();
    // Starts behind the four-byte magic. An entry with a 24-byte key and a 4-byte value takes 4 +
    // 24 + 4 = 32 bytes, so if it stands first, at 4, the next one begins at 36.
    qsizetype at = 4;
    while (at + 4 <= block.size()) {
        quint16 keyLength = 0;
        quint16 valueLength = 0;
        std::memcpy(&keyLength, block.constData() + at, 2);
        std::memcpy(&valueLength, block.constData() + at + 2, 2);
        at += 4;
        // An empty key or an entry reaching past the block ends the search as not found.
        if (keyLength == 0 || at + keyLength + valueLength > block.size())
            return false;
        if (QByteArray::fromRawData(block.constData() + at, keyLength) == wanted) {
            value = block.mid(at + keyLength, valueLength);
            return true;
        }
        at += keyLength + valueLength;
    }
    return false;
}

QString fileVersion(const QString& executable)
{
    QByteArray block;
    if (size(executable) == 0 || !read(executable, block))
        return QString();
    QString translation;
    QByteArray value;
    if (query(block, QStringLiteral("\\VarFileInfo\\Translation"), value) && value.size() >= 4) {
        quint32 entry = 0;
        std::memcpy(&entry, value.constData(), 4);
        // The language in the low half is written first.
        translation = QStringLiteral("%1").arg((entry << 16) | (entry >> 16), 8, 16, QLatin1Char('0')).toUpper();
    }
    if (!query(block, QStringLiteral("\\StringFileInfo\\%1\\FileVersion").arg(translation), value))
        return QString();
    return QString::fromLatin1(value.constData(), qsizetype(qstrnlen(value.constData(), std::size_t(value.size()))));
}

} // namespace korvane::app::versioninfo
