/*
 * Reads an ADO recordset in its XML form from memory or from a file and returns its columns and
 * rows. The entry points at the end wrap the bytes in a ByteSource, and readFrom() stacks a
 * TextInput, a TagScanner and a Reader on it. The Reader walks the elements by recursive descent
 * in one forward pass, with a single current tag shared by its methods and an open()/nextChild()
 * pair around each element. The schema has to come before the data, because settleColumns() builds
 * the lookup tables and the row buffer that reading rows depends on. A fault in the document ends
 * the reading with an exception, so a caller gets a whole recordset or none.
 */
#include "maintenance/exchange/RecordsetReader.h"

#include "core/Error.h"
#include "core/Excerpt.h"
#include "core/FileName.h"
#include "core/UserFile.h"
#include "maintenance/exchange/TagScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstring>

namespace korvane::exchange {

using detail::equalsIgnoringCase;
using detail::RawAttribute;
using detail::RawName;
using detail::Tag;

namespace {

// What a prefix stands for, so that the rest of the code compares meanings and not spellings. None
// is a name without a prefix and without a default namespace; Other is a prefix or URI that has no
// meaning here.
enum class Ns { None, Schema, DataType, Rowset, Row, Xmlns, Other };

// An unknown URI gives Other and is not an error. White space around the URI and the case of its
// letters do not count.
Ns namespaceOfUri(const QString& uri)
{
    static const struct
    {
        const char* uri;
        Ns ns;
    } known[] = {
        {"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882", Ns::Schema},
        {"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882", Ns::DataType},
        {"urn:schemas-microsoft-com:rowset", Ns::Rowset},
        {"#RowsetSchema", Ns::Row},
    };
    const QString trimmed = uri.trimmed();
    for (const auto& k : known) {
        if (trimmed.compare(QLatin1String(k.uri), Qt::CaseInsensitive) == 0)
            return k.ns;
    }
    return Ns::Other;
}

// ADO always uses these prefixes, so an undeclared one still means what ADO means by it.
Ns conventionalNamespace(QByteArrayView prefix)
{
    // Reached when no declaration in scope has the prefix: an undeclared "S:Schema" still counts
    // as the schema, since case is ignored here too.
    if (equalsIgnoringCase(prefix, "s"))
        return Ns::Schema;
    if (equalsIgnoringCase(prefix, "dt"))
        return Ns::DataType;
    if (equalsIgnoringCase(prefix, "rs"))
        return Ns::Rowset;
    if (equalsIgnoringCase(prefix, "z"))
        return Ns::Row;
    // Has a value of its own so that readRow() passes over xmlns:x='...' as a declaration; as
    // Other it would be looked up as a column.
    if (equalsIgnoringCase(prefix, "xmlns"))
        return Ns::Xmlns;
    return Ns::Other;
}

QString shownName(QByteArrayView qualified)
{
    return excerpt(qualified, 60);
}

QString shownName(const RawName& name)
{
    return shownName(name.qualified);
}

// Used both when columns are declared and when they are referenced. The single argument fills both
// %1 places.
QString tooManyColumns()
{
    return QCoreApplication::translate("korvane::exchange",
        "文件声明的列超过 %1 列。Access 的表至多有 %1 列，本程序的表不过 6 列，这样的文件无法导入。")
        .arg(maxColumns);
}

// Just the four characters that XML counts as white space. QChar::isSpace() would also split a
// name at a no-break space.
bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A column while the schema is still being read. The line is kept for faults that show only once
// the whole schema is known, and the flags wait for settleColumns() to turn them into numbers and
// nullability.
struct DeclaredColumn
{
    Column column;
    int line = 1;
    bool hasNumber = false;
    bool nullableFlag = false;
    // True by default, so a column with neither rs:nullable nor rs:maybenull ends up nullable.
    bool mayBeNullFlag = true;
};

// An element whose content is being read. Its tag's text is gone by the time its end comes, so
// what a message needs of it is kept; an empty element, as rows are, needs nothing of it.
struct Opened
{
    // A copy, not a view: nextChild() compares it with the end tag after the scanner has moved on.
    QByteArray name;
    int line = 1;
    // Set for a self-closing tag, for which there is no end tag to wait for.
    bool empty = false;
};

// Serves for one document: read() moves the result out, and the tables and counters are not reset.
// The scanner is held by reference and must outlive the Reader.
class Reader
{
public:
    // textSize: the text's size in bytes when known before it is read.
    Reader(detail::TagScanner& scanner, std::optional<qsizetype> textSize)
        : m_scanner(scanner)
        , m_textSize(textSize)
    { }

    Recordset read();

private:
    // Elements and namespaces
    Opened open(const Tag& tag);
    // Has to be called until it returns false for each element that was opened; that last call
    // takes back the depth and the namespace declarations.
    bool nextChild(const Opened& parent);
    void skip(const Tag& tag);
    Ns elementNamespace(const RawName& name) const;
    Ns attributeNamespace(const RawName& name) const;
    bool isElement(const Tag& tag, Ns ns, const char* local) const;
    [[noreturn]] void fail(qsizetype offset, const QString& reason) const { m_scanner.fail(offset, reason); }
    [[noreturn]] void failAtLine(int line, const QString& reason) const { m_scanner.failAtLine(line, reason); }
    QString describe(const Opened& element) const;

    // Schema
    void readSchema(const Tag& tag);
    void readElementType(const Tag& tag);
    void readAttributeType(const Tag& tag, std::vector<DeclaredColumn>& into);
    void applyColumnAttributes(const Tag& tag, DeclaredColumn& declared, bool onDataType, quint32& seen);
    void settleColumns(int schemaLine);
    qint64 integerValue(const RawAttribute& attribute, qint64 min, qint64 max) const;
    bool booleanValue(const RawAttribute& attribute) const;

    // Data
    void readData(const Tag& tag);
    void readBlock(const Tag& tag, bool keep);
    void readUpdate(const Tag& tag);
    bool isRow(const Tag& tag) const;
    void readRow(const Tag& tag);
    void endRow(bool keep);
    int findColumn(QByteArrayView attributeName);
    void setValue(const RawAttribute& attribute, int column);

    detail::TagScanner& m_scanner;
    std::optional<qsizetype> m_textSize;
    // The current tag, overwritten by nextChild(). The methods get it as a const Tag& parameter,
    // so after the first nextChild() that parameter shows a later tag; whatever is needed of the
    // old one has to be copied before.
    Tag m_tag;

    // A namespace declaration in scope. The list is a stack: depth tells nextChild() which entries
    // end with the element being closed.
    struct Declaration
    {
        QByteArray prefix;
        Ns ns;
        int depth;
    };
    std::vector<Declaration> m_declarations;
    // How many elements are open; the root is at depth 1.
    int m_depth = 0;

    bool m_haveElementType = false;
    int m_elementTypeLine = 1;
    // The local name of the row elements, unless s:ElementType gives another.
    QByteArray m_rowName = "row";
    // Columns declared inside s:ElementType. They belong to the recordset even when no s:attribute
    // refers to them.
    std::vector<DeclaredColumn> m_localColumns;
    // Columns declared directly in s:Schema. They join the recordset only when an s:attribute
    // refers to them.
    std::vector<DeclaredColumn> m_globalColumns;
    // The types named by s:attribute elements, in file order, which becomes the order of the
    // columns.
    std::vector<std::pair<QString, int>> m_references; // and their lines

    Recordset m_result;
    std::vector<QByteArray> m_attributeUtf8;
    // Column positions by the exact UTF-8 spelling, tried before the case-folded table because it
    // needs no decoding.
    QHash<QByteArray, int> m_exactAttributes;
    QHash<QString, int> m_foldedAttributes;
    std::vector<bool> m_isBinHex;
    // For each column, the stamp of the last row tag that gave it. Comparing with m_rowStamp finds
    // a repeated column without clearing the list for each row.
    std::vector<quint32> m_seenInRow;
    quint32 m_rowStamp = 0;
    // The column that findColumn() expects next: the one after the last it found.
    int m_nextGuess = 0;
    qsizetype m_cellBudget = 0; // cells of all rows read, deleted and original ones too
    qsizetype m_cellsRead = 0;

    // The row being read, before it joins the result: its values' text, where each value lies
    // in it, and which columns were given, so that a row costs what it holds, not its width.
    struct Slot
    {
        // Offsets into m_rowText, not pointers, as the text may move when it grows.
        qsizetype begin = 0;
        qsizetype end = 0;
        // False makes the value null. rs:forcenull clears it while given stays set, so that
        // endRow() still resets the slot.
        bool present = false;
        // Whether the column is already in m_given. It keeps a column from being listed twice when
        // a changed row gives it again over its original.
        bool given = false;
    };
    QByteArray m_rowText;
    std::vector<Slot> m_slots;
    std::vector<int> m_given;
};

// Element nesting

Opened Reader::open(const Tag& tag)
{
    // The limit also bounds the recursion of skip(), which takes a stack frame for each level. The
    // 64th level is still accepted, the 65th is not.
    if (++m_depth > 64)
        fail(tag.offset, QCoreApplication::translate("korvane::exchange", "元素嵌套太深"));
    for (const RawAttribute& attribute : tag.attributes) {
        const bool isDefault = attribute.name.prefix.isEmpty() && equalsIgnoringCase(attribute.name.local, "xmlns");
        const bool isPrefixed = equalsIgnoringCase(attribute.name.prefix, "xmlns");
        if (!isDefault && !isPrefixed)
            continue;
        // Counts the declarations in scope, not those of the whole file, since nextChild() removes
        // them as elements close.
        if (m_declarations.size() >= 256)
            fail(attribute.offset, QCoreApplication::translate("korvane::exchange", "命名空间声明太多"));
        // A default declaration is stored with an empty prefix, so that elementNamespace() finds
        // it by the empty prefix of an unprefixed element.
        m_declarations.push_back({isDefault ? QByteArray() : attribute.name.local.toByteArray(),
            namespaceOfUri(m_scanner.value(attribute)), m_depth});
    }
    return {tag.selfClosing ? QByteArray() : tag.name.qualified.toByteArray(), tag.line, tag.selfClosing};
}

// Reads the next child of parent into m_tag; false once parent's end tag has been read.
bool Reader::nextChild(const Opened& parent)
{
    // For an empty element no tag is read and m_tag stays as it is; the call just undoes what
    // open() did. A loop over its children therefore runs no body.
    if (!parent.empty) {
        m_scanner.next(m_tag);
        if (m_tag.kind == Tag::Kind::Start)
            return true;
        if (m_tag.kind == Tag::Kind::EndOfInput)
            failAtLine(
                m_tag.line, QCoreApplication::translate("korvane::exchange", "文件在%1 之内就结束了（可能不完整）")
                                .arg(describe(parent)));
        // Names are compared without regard to case, so </ROW> closes <row>, but the prefix must
        // be the same as in the start tag.
        if (!equalsIgnoringCase(m_tag.name.qualified, parent.name))
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "应结束%2，却遇到 </%1>")
                                   .arg(shownName(m_tag.name), describe(parent)));
    }
    // The declarations of the element being closed are on top of the stack. Those made on the
    // root, at depth 1, stay until the root itself ends.
    while (!m_declarations.empty() && m_declarations.back().depth == m_depth)
        m_declarations.pop_back();
    --m_depth;
    return false;
}

// Passes over an element with everything in it. The content still goes through open() and
// nextChild(), so wrong nesting, too great a depth and a missing end are reported in skipped parts
// as well.
void Reader::skip(const Tag& tag)
{
    const Opened element = open(tag);
    while (nextChild(element))
        skip(m_tag);
}

QString Reader::describe(const Opened& element) const
{
    return QCoreApplication::translate("korvane::exchange", "第 %1 行开始的 <%2>")
        .arg(element.line)
        .arg(shownName(element.name));
}

// Searches from the innermost declaration outwards, so an inner one hides an outer one of the same
// prefix. A declaration also beats the convention: with xmlns:s bound to an unknown URI, s:Schema
// is Other.
Ns Reader::elementNamespace(const RawName& name) const
{
    for (auto it = m_declarations.rbegin(); it != m_declarations.rend(); ++it) {
        if (equalsIgnoringCase(it->prefix, name.prefix))
            return it->ns;
    }
    return name.prefix.isEmpty() ? Ns::None : conventionalNamespace(name.prefix);
}

// A default namespace does not reach attributes, as the XML namespaces standard has it, so an
// unprefixed attribute is None whatever xmlns='...' is in force.
Ns Reader::attributeNamespace(const RawName& name) const
{
    return name.prefix.isEmpty() ? Ns::None : elementNamespace(name);
}

// The prefix as written does not matter, only what it stands for: with xmlns:q bound to the schema
// URI, q:Schema matches as s:Schema does.
bool Reader::isElement(const Tag& tag, Ns ns, const char* local) const
{
    return equalsIgnoringCase(tag.name.local, local) && elementNamespace(tag.name) == ns;
}

// Values of the schema

qint64 Reader::integerValue(const RawAttribute& attribute, qint64 min, qint64 max) const
{
    // Decimal digits with an optional sign; white space around them is allowed. Empty text, "1.5"
    // and numbers too large for 64 bits clear ok and fail below like a number out of range. Both
    // limits belong to the range, which lets callers narrow the result to int.
    const QString text = m_scanner.value(attribute).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < min || number > max)
        fail(attribute.offset,
            QCoreApplication::translate("korvane::exchange", "%1='%2' 不是 %3 到 %4 之间的整数")
                .arg(shownName(attribute.name), text.left(40), QString::number(min), QString::number(max)));
    return number;
}

bool Reader::booleanValue(const RawAttribute& attribute) const
{
    // The words count in any case, the digits 1 and 0 as well. Other text, the empty one included,
    // is an error and not taken as false.
    const QString text = m_scanner.value(attribute).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return false;
    fail(attribute.offset, QCoreApplication::translate("korvane::exchange", "%1='%2' 既不是 true 也不是 false")
                               .arg(shownName(attribute.name), text.left(40)));
}

// The whole document

Recordset Reader::read()
{
    m_scanner.next(m_tag);
    if (m_tag.kind != Tag::Kind::Start)
        fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "没有 <xml> 元素，不是交换文件"));
    // The root is judged by its local name alone, since its own namespace declarations are not yet
    // in force.
    if (!equalsIgnoringCase(m_tag.name.local, "xml"))
        fail(m_tag.offset,
            QCoreApplication::translate("korvane::exchange", "文档的根元素是 <%1>，不是 <xml>，所以不是交换文件")
                .arg(shownName(m_tag.name)));
    const Opened root = open(m_tag);
    bool haveSchema = false;
    bool haveData = false;
    while (nextChild(root)) {
        if (isElement(m_tag, Ns::Schema, "Schema")) {
            if (haveSchema || haveData)
                fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "出现了第二个 s:Schema"));
            haveSchema = true;
            // Copied now, because readSchema() leaves a later tag in m_tag.
            const int line = m_tag.line;
            readSchema(m_tag);
            // Must follow the schema at once: rows cannot be read before the column tables, the
            // slots and the cell budget are set up.
            settleColumns(line);
        } else if (isElement(m_tag, Ns::Rowset, "data")) {
            if (!haveSchema)
                fail(m_tag.offset,
                    QCoreApplication::translate("korvane::exchange", "rs:data 出现在描述各列的 s:Schema 之前"));
            if (haveData)
                fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "出现了第二个 rs:data"));
            haveData = true;
            readData(m_tag);
        } else {
            // Stricter than inside s:Schema, where unknown elements are skipped.
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "<xml> 中有不应有的元素 <%1>")
                                   .arg(shownName(m_tag.name)));
        }
    }
    if (!haveSchema)
        fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "文件中没有描述各列的 s:Schema"));
    if (!haveData)
        fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "文件中没有数据部分 rs:data"));
    // The root's end tag has been read by now, so the next thing has to be the end of the input;
    // another tag here is an error.
    m_scanner.next(m_tag);
    if (m_tag.kind != Tag::Kind::EndOfInput)
        fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "</xml> 之后还有内容"));
    m_result.rows.squeeze();
    // The move is spelled out because a member is not moved from by itself on return; without it
    // all rows would be copied.
    return std::move(m_result);
}

// Schema

void Reader::readSchema(const Tag& tag)
{
    const Opened schema = open(tag);
    while (nextChild(schema)) {
        // The two kinds may come in either order and mixed with others, which is why references
        // are resolved only after the whole schema has been read.
        if (isElement(m_tag, Ns::Schema, "ElementType"))
            readElementType(m_tag);
        else if (isElement(m_tag, Ns::Schema, "AttributeType"))
            readAttributeType(m_tag, m_globalColumns);
        else
            skip(m_tag);
    }
}

void Reader::readElementType(const Tag& tag)
{
    if (m_haveElementType)
        fail(tag.offset,
            QCoreApplication::translate("korvane::exchange", "出现了第二个 s:ElementType（不支持分层记录集）"));
    m_haveElementType = true;
    m_elementTypeLine = tag.line;
    for (const RawAttribute& attribute : tag.attributes) {
        if (attribute.name.prefix.isEmpty() && equalsIgnoringCase(attribute.name.local, "name")) {
            // Kept as UTF-8 because isRow() compares it with the tag names as the scanner holds
            // them.
            m_rowName = m_scanner.value(attribute).trimmed().toUtf8();
            if (m_rowName.isEmpty())
                fail(
                    attribute.offset, QCoreApplication::translate("korvane::exchange", "s:ElementType 的 name 是空的"));
        }
    }
    const Opened elementType = open(tag);
    while (nextChild(elementType)) {
        if (isElement(m_tag, Ns::Schema, "AttributeType")) {
            readAttributeType(m_tag, m_localColumns);
        } else if (isElement(m_tag, Ns::Schema, "attribute")) {
            // Stays empty if the attribute is missing, so a missing type and an empty one get the
            // same message.
            QString type;
            for (const RawAttribute& attribute : m_tag.attributes) {
                if (attribute.name.prefix.isEmpty() && equalsIgnoringCase(attribute.name.local, "type"))
                    type = m_scanner.value(attribute);
            }
            if (type.isEmpty())
                fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "s:attribute 没有指明其列的 type"));
            // Each names another column, so there can be no more of them than of columns.
            if (m_references.size() >= size_t(maxColumns))
                fail(m_tag.offset, tooManyColumns());
            // Only noted here: the s:AttributeType it names may still follow, inside this element
            // or outside it.
            m_references.emplace_back(type, m_tag.line);
            skip(m_tag);
        } else {
            skip(m_tag);
        }
    }
}

// Gives each recognised attribute a field number from 0 to 13, which is also its bit in seen. The
// fields 0 to 5 describe the column itself and are left out of account on an s:datatype; the
// others are accepted in both places. Unknown attributes are ignored.
void Reader::applyColumnAttributes(const Tag& tag, DeclaredColumn& declared, bool onDataType, quint32& seen)
{
    Column& column = declared.column;
    for (const RawAttribute& attribute : tag.attributes) {
        const Ns ns = attributeNamespace(attribute.name);
        const QByteArrayView local = attribute.name.local;
        int field = -1;
        if (ns == Ns::None && !onDataType && equalsIgnoringCase(local, "name")) {
            field = 0;
            // The unprefixed name is what the rows use; rs:name, below, is the column's real name.
            column.attribute = m_scanner.value(attribute);
        } else if (ns == Ns::Rowset && !onDataType && equalsIgnoringCase(local, "name")) {
            field = 1;
            column.name = m_scanner.value(attribute);
        } else if (ns == Ns::Rowset && !onDataType && equalsIgnoringCase(local, "number")) {
            field = 2;
            // The upper limit keeps the cast to int from losing anything.
            column.number = int(integerValue(attribute, 1, 1'000'000));
            declared.hasNumber = true;
        } else if (ns == Ns::Rowset && !onDataType && equalsIgnoringCase(local, "nullable")) {
            field = 3;
            declared.nullableFlag = booleanValue(attribute);
        } else if (ns == Ns::Rowset && !onDataType && equalsIgnoringCase(local, "basetable")) {
            field = 4;
            column.baseTable = m_scanner.value(attribute);
        } else if (ns == Ns::Rowset && !onDataType && equalsIgnoringCase(local, "basecolumn")) {
            field = 5;
            column.baseColumn = m_scanner.value(attribute);
        } else if (ns == Ns::DataType && equalsIgnoringCase(local, "type")) {
            field = 6;
            column.type = m_scanner.value(attribute).trimmed();
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "dbtype")) {
            field = 7;
            column.dbType = m_scanner.value(attribute).trimmed();
        } else if (ns == Ns::DataType && equalsIgnoringCase(local, "maxLength")) {
            field = 8;
            column.maxLength = integerValue(attribute, 0, Q_INT64_C(0x7FFFFFFFFFFFFFFF));
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "scale")) {
            field = 9;
            column.scale = int(integerValue(attribute, 0, 1'000'000));
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "precision")) {
            field = 10;
            column.precision = int(integerValue(attribute, 0, 1'000'000));
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "fixedlength")) {
            field = 11;
            column.fixedLength = booleanValue(attribute);
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "long")) {
            field = 12;
            column.isLong = booleanValue(attribute);
        } else if (ns == Ns::Rowset && equalsIgnoringCase(local, "maybenull")) {
            field = 13;
            declared.mayBeNullFlag = booleanValue(attribute);
        }
        if (field < 0)
            continue;
        // dt:type is field 6, so its bit is 64. A second dt:type on the same tag, even one written
        // with another prefix for the same namespace, finds the bit set and fails.
        if (seen & (1u << field))
            fail(attribute.offset,
                QCoreApplication::translate("korvane::exchange", "%1 出现了两次").arg(shownName(attribute.name)));
        seen |= 1u << field;
    }
}

void Reader::readAttributeType(const Tag& tag, std::vector<DeclaredColumn>& into)
{
    DeclaredColumn declared;
    declared.line = tag.line;
    // Names, number and flags may each be given once; the data type may be given on the element
    // and again, overriding it, on its s:datatype.
    quint32 seenOnElement = 0;
    // Opened before its attributes are looked at, so that a namespace declared on this very
    // element holds for them.
    const Opened element = open(tag);
    applyColumnAttributes(tag, declared, false, seenOnElement);
    bool haveDataType = false;
    while (nextChild(element)) {
        if (!isElement(m_tag, Ns::Schema, "datatype")) {
            skip(m_tag);
            continue;
        }
        if (haveDataType)
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "同一列有第二个 s:datatype"));
        haveDataType = true;
        const Opened dataType = open(m_tag);
        // Starts from zero again, which is what lets s:datatype repeat and override a type given
        // on the element.
        quint32 seenOnDataType = 0;
        applyColumnAttributes(m_tag, declared, true, seenOnDataType);
        while (nextChild(dataType))
            skip(m_tag);
    }
    Column& column = declared.column;
    if (column.attribute.isEmpty())
        fail(tag.offset, QCoreApplication::translate("korvane::exchange", "s:AttributeType 没有 name"));
    // Bit 1 is rs:name. The bit is tested and not the text, so an rs:name that is given but empty
    // stays empty and is not replaced.
    if (!(seenOnElement & (1u << 1)))
        column.name = column.attribute;
    // Both lists count together, and the check comes before the push, so exactly maxColumns
    // declarations are accepted.
    if (m_localColumns.size() + m_globalColumns.size() >= size_t(maxColumns))
        fail(tag.offset, tooManyColumns());
    into.push_back(std::move(declared));
}

// Turns the declarations into the final columns: numbers them, puts them in order, refuses
// duplicates, then fills the lookup tables and sizes the per-row state. A column's position in
// m_result.columns is from here on its index everywhere else.
void Reader::settleColumns(int schemaLine)
{
    if (!m_haveElementType)
        failAtLine(
            schemaLine, QCoreApplication::translate("korvane::exchange", "s:Schema 中没有描述各行的 s:ElementType"));

    // The sort is stable, so columns with the same number stay in file order and the duplicate
    // check below reports the later one.
    auto byNumber = [](std::vector<DeclaredColumn>& list) {
        std::stable_sort(list.begin(), list.end(),
            [](const DeclaredColumn& a, const DeclaredColumn& b) { return a.column.number < b.column.number; });
    };
    // Within one list either no column has rs:number, and they are counted 1, 2, 3 in file order,
    // or each must have it. With a number on the first of three columns only, the second is
    // reported.
    auto checkNumbers = [this](std::vector<DeclaredColumn>& list) {
        const bool anyNumber = std::any_of(list.begin(), list.end(), [](const auto& d) { return d.hasNumber; });
        for (size_t i = 0; i < list.size(); ++i) {
            if (!anyNumber)
                list[i].column.number = int(i + 1);
            else if (!list[i].hasNumber)
                failAtLine(list[i].line, QCoreApplication::translate("korvane::exchange", "列 %1 没有 rs:number")
                                             .arg(list[i].column.attribute));
        }
    };
    checkNumbers(m_localColumns);
    checkNumbers(m_globalColumns);

    std::vector<DeclaredColumn> ordered;
    // Without s:attribute elements the numbers give the order, and declarations outside
    // s:ElementType are not part of the recordset.
    if (m_references.empty()) {
        byNumber(m_localColumns);
        ordered = std::move(m_localColumns);
    } else {
        std::vector<bool> localTaken(m_localColumns.size(), false);
        std::vector<bool> globalTaken(m_globalColumns.size(), false);
        // Names are folded, so a reference may differ in case from the declaration. insert()
        // replaces, so of two names that fold alike the later one is found.
        auto index = [](const std::vector<DeclaredColumn>& list) {
            QHash<QString, int> byName;
            for (size_t i = 0; i < list.size(); ++i)
                byName.insert(list[i].column.attribute.toCaseFolded(), int(i));
            return byName;
        };
        const QHash<QString, int> localByName = index(m_localColumns);
        const QHash<QString, int> globalByName = index(m_globalColumns);
        for (const auto& [name, line] : m_references) {
            const QString folded = name.toCaseFolded();
            // A declaration inside s:ElementType goes before one of the same name outside it.
            int i = localByName.value(folded, -1);
            std::vector<DeclaredColumn>* list = &m_localColumns;
            std::vector<bool>* taken = &localTaken;
            if (i < 0) {
                i = globalByName.value(folded, -1);
                list = &m_globalColumns;
                taken = &globalTaken;
            }
            if (i < 0)
                failAtLine(line, QCoreApplication::translate("korvane::exchange",
                                     "s:attribute 引用了列 %1，但没有哪个 s:AttributeType 声明了这一列")
                                     .arg(name.left(60)));
            // A column can take only one position, so a second reference to it is an error.
            if ((*taken)[size_t(i)])
                failAtLine(line,
                    QCoreApplication::translate("korvane::exchange", "s:attribute 再次引用了列 %1").arg(name.left(60)));
            (*taken)[size_t(i)] = true;
            ordered.push_back((*list)[size_t(i)]);
        }
        // Declarations inside s:ElementType that no reference named follow the referenced ones, by
        // number. With A, B and C numbered 1, 2 and 3 and a single reference to C, the order is C,
        // A, B.
        std::vector<DeclaredColumn> rest;
        for (size_t i = 0; i < m_localColumns.size(); ++i) {
            if (!localTaken[i])
                rest.push_back(std::move(m_localColumns[i]));
        }
        byNumber(rest);
        for (auto& d : rest)
            ordered.push_back(std::move(d));
    }
    if (ordered.empty())
        failAtLine(m_elementTypeLine, QCoreApplication::translate("korvane::exchange", "s:ElementType 没有声明任何列"));

    // Numbers may have gaps but not repeat. Without references, columns numbered 1, 5 and 9 take
    // the positions 0, 1 and 2.
    QHash<int, int> numbers;
    for (const DeclaredColumn& d : ordered) {
        if (numbers.contains(d.column.number))
            failAtLine(d.line,
                QCoreApplication::translate("korvane::exchange", "有两列的 rs:number 都是 %1").arg(d.column.number));
        numbers.insert(d.column.number, d.line);
    }

    for (DeclaredColumn& d : ordered) {
        d.column.nullable = d.nullableFlag || d.mayBeNullFlag;
        const QString folded = d.column.attribute.toCaseFolded();
        // Two names that differ only in case are refused, because findColumn() falls back to the
        // folded name and could not tell them apart.
        if (m_foldedAttributes.contains(folded))
            failAtLine(d.line, QCoreApplication::translate("korvane::exchange", "有两列的属性名都是 %1")
                                   .arg(d.column.attribute.left(60)));
        // The size before the push is the index this column is about to get, so the tables have to
        // be filled before push_back() below, which also moves the column's strings away.
        m_foldedAttributes.insert(folded, int(m_result.columns.size()));
        m_attributeUtf8.push_back(d.column.attribute.toUtf8());
        m_exactAttributes.insert(m_attributeUtf8.back(), int(m_result.columns.size()));
        m_isBinHex.push_back(d.column.type.compare(QLatin1String("bin.hex"), Qt::CaseInsensitive) == 0);
        m_result.columns.push_back(std::move(d.column));
    }
    // Zero is free to mean "not seen yet", because readRow() raises the stamp before its first
    // use.
    m_seenInRow.assign(m_result.columns.size(), 0);
    m_slots.assign(m_result.columns.size(), Slot());
    m_result.rows = Rows(m_result.columns.size());
    if (m_textSize)
        m_result.rows.reserveText(*m_textSize);
    // Every row takes a cell for each column, null or not: bounding the cells by the size of the
    // file bounds both the memory and the time a file of few bytes and many columns could take.
    // Of a text whose size is not known before, the size read so far bounds them.
    m_cellBudget = m_textSize ? 1'000'000 + 16 * *m_textSize : -1;
}

// Data

bool Reader::isRow(const Tag& tag) const
{
    // Compares the local name first, which settles most other elements without a search through
    // the declarations.
    if (!equalsIgnoringCase(tag.name.local, m_rowName))
        return false;
    const Ns ns = elementNamespace(tag.name);
    // A row may be written with the row prefix or with none. Under a default namespace of another
    // meaning an unprefixed row does not count.
    return ns == Ns::Row || ns == Ns::None;
}

void Reader::readData(const Tag& tag)
{
    const Opened data = open(tag);
    while (nextChild(data)) {
        if (isRow(m_tag)) {
            readRow(m_tag);
            // Plain rows are finished one by one, so nothing carries over to the next.
            endRow(true);
        } else if (isElement(m_tag, Ns::Rowset, "update")) {
            readUpdate(m_tag);
        } else if (isElement(m_tag, Ns::Rowset, "insert")) {
            readBlock(m_tag, true);
        } else if (isElement(m_tag, Ns::Rowset, "delete")) {
            // Deleted rows are left out of the result, but they are read like the others, so
            // faults in them are reported and their cells count against the budget.
            readBlock(m_tag, false);
        } else {
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "rs:data 中有不应有的元素 <%1>")
                                   .arg(shownName(m_tag.name)));
        }
    }
}

void Reader::readBlock(const Tag& tag, bool keep)
{
    const Opened block = open(tag);
    while (nextChild(block)) {
        if (!isRow(m_tag))
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "%2 之内只能有行，却有元素 <%1>")
                                   .arg(shownName(m_tag.name), describe(block)));
        readRow(m_tag);
        // Called for dropped rows too, because it also clears the slots; otherwise the values
        // would show up in the next row.
        endRow(keep);
    }
}

// Merges a changed row into its original. Both go through readRow() with no endRow() between them,
// so the second lays its values over the first: an original with A=1 and B=2 and a changed row
// with B=3 give A=1 and B=3.
void Reader::readUpdate(const Tag& tag)
{
    const Opened update = open(tag);
    bool haveOriginal = false;
    bool changed = false;
    while (nextChild(update)) {
        if (isElement(m_tag, Ns::Rowset, "original")) {
            if (haveOriginal)
                fail(m_tag.offset,
                    QCoreApplication::translate("korvane::exchange", "同一个 rs:update 中有第二个 rs:original"));
            const Opened original = open(m_tag);
            while (nextChild(original)) {
                if (!isRow(m_tag))
                    fail(m_tag.offset,
                        QCoreApplication::translate("korvane::exchange", "rs:original 中有不应有的元素 <%1>")
                            .arg(shownName(m_tag.name)));
                if (haveOriginal)
                    fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "rs:original 中不止一行"));
                // Set by the row and not by the rs:original element, so the one flag finds a
                // second row, a second rs:original and an rs:original without a row.
                haveOriginal = true;
                readRow(m_tag);
            }
            if (!haveOriginal)
                failAtLine(original.line, QCoreApplication::translate("korvane::exchange", "rs:original 中没有行"));
        } else if (isRow(m_tag)) {
            // In the other order the original's values would overwrite the changed ones.
            if (!haveOriginal)
                fail(m_tag.offset,
                    QCoreApplication::translate("korvane::exchange", "修改后的行出现在它的 rs:original 之前"));
            if (changed)
                fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "rs:update 中修改后的行不止一个"));
            changed = true;
            readRow(m_tag);
        } else {
            fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "rs:update 中有不应有的元素 <%1>")
                                   .arg(shownName(m_tag.name)));
        }
    }
    if (!haveOriginal)
        failAtLine(update.line, QCoreApplication::translate("korvane::exchange", "rs:update 中没有 rs:original"));
    // Adds the one merged row. Without a changed row it is the original as it stands.
    endRow(true);
}

int Reader::findColumn(QByteArrayView attributeName)
{
    // Rows almost always name the columns in their order, with the same spelling.
    if (m_nextGuess < int(m_attributeUtf8.size()) && m_attributeUtf8[size_t(m_nextGuess)] == attributeName)
        return m_nextGuess++;
    // fromRawData() makes the key without copying the name; that is enough, as the key is needed
    // only during the lookup.
    int column = m_exactAttributes.value(QByteArray::fromRawData(attributeName.data(), attributeName.size()), -1);
    if (column < 0)
        column = m_foldedAttributes.value(detail::textFromUtf8(attributeName).toCaseFolded(), -1);
    // Puts the guess back in step after columns that were left out. With columns A to E and a row
    // that gives A, D and E, A and E match the guess and D alone needs the table. An unknown name
    // leaves the guess where it was.
    if (column >= 0)
        m_nextGuess = column + 1;
    return column;
}

// Appends the value to the row's text and points the column's slot at it. If the original of an
// update had given the column, its old bytes stay in m_rowText unused until endRow().
void Reader::setValue(const RawAttribute& attribute, int column)
{
    Slot& slot = m_slots[size_t(column)];
    if (!slot.given) {
        slot.given = true;
        m_given.push_back(column);
    }
    // Set even for an empty value: an attribute that is present and empty is an empty text, not
    // null.
    slot.present = true;
    slot.begin = m_rowText.size();
    m_scanner.appendValueUtf8(attribute, m_rowText);
    slot.end = m_rowText.size();
    if (!m_isBinHex[size_t(column)])
        return;
    // The digits are kept in lower case without the white space that breaks long values.
    char* const text = m_rowText.data();
    // Packs the digits in place. kept does not get ahead of i, so no character is overwritten
    // before it has been read: "0A 1b" becomes "0a1b", with kept four past begin at the end.
    qsizetype kept = slot.begin;
    for (qsizetype i = slot.begin; i < slot.end; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            fail(attribute.offset,
                QCoreApplication::translate("korvane::exchange", "%1 的 bin.hex 值中有“%2”，这不是十六进制数字")
                    .arg(shownName(attribute.name), QString::fromUtf8(&c, 1)));
        text[kept++] = c;
    }
    // Two digits make a byte, so an odd count means a damaged value. An empty value has none and
    // passes.
    if ((kept - slot.begin) % 2 != 0)
        fail(attribute.offset, QCoreApplication::translate("korvane::exchange", "%1 的 bin.hex 值有奇数个数字")
                                   .arg(shownName(attribute.name)));
    // Cuts off what the packing left over. This works because the value was appended last, so
    // nothing follows it in m_rowText.
    m_rowText.truncate(kept);
    slot.end = kept;
}

// Adds the row read so far to the result, or drops it, and starts the next from nulls.
void Reader::endRow(bool keep)
{
    // appendValue() wants rising columns, while the attributes come in the order of the file. Only
    // the columns given are sorted and visited, not the whole width.
    std::sort(m_given.begin(), m_given.end());
    for (const int column : m_given) {
        Slot& slot = m_slots[size_t(column)];
        if (keep && slot.present)
            m_result.rows.appendValue(
                size_t(column), QByteArrayView(m_rowText).sliced(slot.begin, slot.end - slot.begin));
        // Done for dropped and null values too, so that the next row finds each slot empty.
        slot = Slot();
    }
    if (keep)
        m_result.rows.endRow();
    m_given.clear();
    // One very long value would otherwise hold its memory to the end of the file. Below the limit
    // the buffer keeps its room, which spares an allocation per row.
    if (m_rowText.capacity() > detail::longValueBytes)
        m_rowText = QByteArray();
    else
        m_rowText.resize(0);
}

// Lays the row's values over the row being read: a plain row starts from nulls, a changed one
// from its original.
void Reader::readRow(const Tag& tag)
{
    const Opened element = open(tag);
    // Counts the full width of the table however few values the tag has; an update counts twice,
    // once for the original and once for the changed row.
    m_cellsRead += qsizetype(m_result.columns.size());
    // A file of 1,000 bytes has a budget of 1,016,000 cells: 169,333 rows of 6 columns, or 5,080
    // rows of 200. A negative budget means that the size is unknown, and then the offset of this
    // tag takes its place.
    if (m_cellsRead > (m_cellBudget >= 0 ? m_cellBudget : 1'000'000 + 16 * tag.offset))
        fail(tag.offset, QCoreApplication::translate("korvane::exchange", "行数超过了这样大小的文件所能容纳的行数"));
    // A new stamp for each tag, not for each finished row: a changed row may give again what its
    // original gave, but one tag may not give a column twice.
    ++m_rowStamp;
    m_nextGuess = 0;
    const RawAttribute* forceNull = nullptr;
    for (const RawAttribute& attribute : tag.attributes) {
        if (!attribute.name.prefix.isEmpty()) {
            const Ns ns = attributeNamespace(attribute.name);
            if (ns == Ns::Rowset && equalsIgnoringCase(attribute.name.local, "forcenull")) {
                if (forceNull)
                    fail(attribute.offset, QCoreApplication::translate("korvane::exchange", "rs:forcenull 出现了两次"));
                // Only remembered here and applied after the loop, so that it wins wherever it
                // stands among the attributes.
                forceNull = &attribute;
                continue;
            }
            // Prefixed attributes with a known meaning are not columns. One with an unknown prefix
            // is looked up by its whole name, prefix included, since a column's attribute name may
            // contain a colon.
            if (ns != Ns::Other)
                continue;
        } else if (equalsIgnoringCase(attribute.name.local, "xmlns")) {
            continue;
        }
        const int column = findColumn(attribute.name.qualified);
        // An attribute that matches no declared column is ignored, unlike an unknown name in
        // rs:forcenull.
        if (column < 0)
            continue;
        if (m_seenInRow[size_t(column)] == m_rowStamp)
            fail(attribute.offset, QCoreApplication::translate("korvane::exchange", "列 %1 在同一行中出现了两次")
                                       .arg(shownName(attribute.name)));
        m_seenInRow[size_t(column)] = m_rowStamp;
        setValue(attribute, column);
    }
    // In an update a column that is merely left out keeps its original value, so a change to null
    // has to be named here. An original with B=2 and a changed row with rs:forcenull='B' give a
    // null B.
    if (forceNull) {
        const QString names = m_scanner.value(*forceNull);
        qsizetype i = 0;
        while (i < names.size()) {
            while (i < names.size() && isXmlSpace(names[i]))
                ++i;
            const qsizetype start = i;
            while (i < names.size() && !isXmlSpace(names[i]))
                ++i;
            // Only white space was left after the last name.
            if (start == i)
                break;
            const QString name = names.mid(start, i - start);
            // The list holds the attribute names that the rows use, not the real column names, and
            // they are matched without regard to case.
            const int column = m_foldedAttributes.value(name.toCaseFolded(), -1);
            if (column < 0)
                fail(forceNull->offset,
                    QCoreApplication::translate("korvane::exchange", "rs:forcenull 中的 %1 不是任何一列的名字")
                        .arg(name.left(60)));
            m_slots[size_t(column)].present = false;
        }
    }
    // For a proper row this reads the end tag, if there is one, and closes the element. The body
    // runs at most once, as fail() does not return.
    while (nextChild(element))
        fail(m_tag.offset, QCoreApplication::translate("korvane::exchange", "行中有元素 <%1>，而行应当是空元素")
                               .arg(shownName(m_tag.name)));
    // Its values are in the row now: a long one is not held twice more while the row is kept.
    m_scanner.releaseLongTag();
}

// Bytes in memory, handed over a piece at a time as a file's would be.
class MemorySource : public detail::ByteSource
{
public:
    // Keeps a view, so the bytes must outlive the source.
    explicit MemorySource(QByteArrayView bytes)
        : m_bytes(bytes)
    { }
    qsizetype read(char* into, qsizetype most) override
    {
        // At the end nothing remains and the result is 0. Ten bytes read at most four at a time
        // come as 4, 4, 2 and then 0.
        const qsizetype n = std::min(most, m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    std::optional<qint64> size() const override { return m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// Hands the reads on to a file that the caller owns and must keep open while the source is in use.
class FileSource : public detail::ByteSource
{
public:
    explicit FileSource(korvane::UserFileReader& file)
        : m_file(file)
    { }
    qsizetype read(char* into, qsizetype most) override { return qsizetype(m_file.read(into, most)); }
    std::optional<qint64> size() const override { return m_file.reportedSize(); }

private:
    korvane::UserFileReader& m_file;
};

// Joins the layers for one reading. They refer to each other and live on this stack frame, so the
// Recordset returned is the one thing that outlasts the call.
Recordset readFrom(detail::ByteSource& source, qsizetype chunkBytes)
{
    detail::TextInput input(source, chunkBytes);
    input.start();
    detail::TagScanner scanner(input);
    try {
        if (!scanner.opensWithTag())
            throw korvane::Error(QCoreApplication::translate(
                "korvane::exchange", "文件不是交换文件（ADO 以 XML 格式保存的记录集）：它的开头不是标签。"));
        // The size, when known, sets both the room reserved for the values' text and the cell
        // budget.
        Reader reader(scanner, input.textSize());
        return reader.read();
    } catch (const korvane::UnreadableFile&) {
        // Passed on as it is, without the call to finish() that the other errors get.
        throw;
    } catch (const korvane::Error&) {
        // A fault of the text anywhere in the file counts before one of the document.
        input.finish(scanner.linesAtEnd());
        // Reached when finish() has found nothing to throw about; the error of the document then
        // goes out unchanged.
        throw;
    }
}

} // namespace

namespace detail {

Recordset readRecordset(const QByteArray& bytes, qsizetype chunkBytes)
{
    // Checked before any parsing; a size equal to the limit is still accepted.
    if (bytes.size() > maxFileBytes)
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件超过上限（%1），不能读入。")
                                 .arg(korvane::sizeText(maxFileBytes)));
    MemorySource source(bytes);
    return readFrom(source, chunkBytes);
}

Recordset readRecordsetFile(const QString& path, qint64 limit, korvane::Streams streams, qsizetype chunkBytes)
{
    try {
        // The caller's limit can lower the general one but not raise it.
        korvane::UserFileReader file(
            path, std::min(limit, maxFileBytes), QCoreApplication::translate("korvane::exchange", "交换文件"), streams);
        FileSource source(file);
        return readFrom(source, chunkBytes);
    } catch (const korvane::UnreadableFile&) {
        // Goes out without the rewording below, which is for the other errors.
        throw;
    } catch (const korvane::Error& error) {
        // The reasons begin with the file ("交换文件…", "文件…"): its path goes right after that word.
        const QString shown = korvane::shownFileName(path);
        const QString& message = error.message();
        for (const QString& noun : {QCoreApplication::translate("korvane::exchange", "交换文件"),
                 QCoreApplication::translate("korvane::exchange", "文件")}) {
            // Puts the path behind the noun: "文件不是交换文件…" becomes "文件", the shown name, then
            // "不是交换文件…". Both nouns are translated, so the comparison works in the language the
            // message was made in.
            if (message.startsWith(noun)) {
                // An English reason has a space after the noun already.
                QStringView rest = QStringView(message).sliced(noun.size());
                while (rest.startsWith(u' '))
                    rest = rest.sliced(1);
                throw korvane::Error(noun + u' ' + shown + u' ' + rest.toString());
            }
        }
        // A message that begins with neither noun is kept whole and follows the file's name after
        // a colon.
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件 %1：%2").arg(shown, message));
    }
}

} // namespace detail

// The form for ordinary callers, with the usual chunk size; the one in detail leaves the size of
// the pieces to its caller.
Recordset readRecordset(const QByteArray& bytes)
{
    return detail::readRecordset(bytes, detail::chunkBytes);
}

Recordset readRecordsetFile(const QString& path, qint64 limit, korvane::Streams streams)
{
    return detail::readRecordsetFile(path, limit, streams, detail::chunkBytes);
}

} // namespace korvane::exchange
