/*
 * Keeps a table as an ordered list of rowids and reads row values when they are asked for, holding
 * a limited number of them in a cache. Opening runs the subclass's readOrder(), which fills the
 * list; moving, displaying, editing and locating then work on positions in it. An edit or insert
 * gathers its values in m_buffer, and a post writes them to the table and patches the list, the
 * key index and the cache instead of reading the order again. Operations that leave a row first go
 * through checkBrowseMode(), which posts or drops what is pending.
 */
#include "catalogue/Dataset.h"

#include "catalogue/Database.h"
#include "catalogue/Error.h"
#include "catalogue/IndexListing.h"
#include "catalogue/LikeMatcher.h"

#include <QBuffer>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <unordered_set>
#include <utility>

namespace korvane::catalogue {

namespace {

// Rows held in m_cache. The eviction queue may grow to four times as many entries, because dropped
// rows leave theirs behind.
constexpr std::size_t cacheCapacity = 1024;

// The platform's refusal of a post or a delete whose row another program changed or deleted.
QString rowNotLocated()
{
    return QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
}

// " Name ; ;Type" gives "Name" and "Type": the blank part survives the split but is empty once
// trimmed, so it is skipped.
QStringList splitFieldNames(const QString& names)
{
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

// A read stream owns a copy; a write stream hands its bytes to the field when it closes.
class BlobWriteStream : public QBuffer
{
public:
    explicit BlobWriteStream(Field& field)
        : m_field(field)
    {
        open(QIODevice::WriteOnly);
    }
    ~BlobWriteStream() override { close(); }
    // Also run by the destructor, so a stream that merely goes out of scope still delivers its
    // bytes. The isOpen() test keeps a second close from setting the field twice.
    void close() override
    {
        if (isOpen()) {
            QBuffer::close();
            if (m_field.kind() == FieldKind::Memo)
                m_field.setValue(QString::fromUtf8(data()));
            else
                m_field.setValue(data());
        }
    }

private:
    Field& m_field;
};

} // namespace

Dataset::Dataset(db::Connection& connection, const TableDef& table, QStringList keyFields, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_table(table)
    , m_keyFields(std::move(keyFields))
{
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(*this, int(i), table.fields[i]));
    // m_keyFieldIndex runs parallel to m_keyFields: entry k of both means the same key column. The
    // null bits and the key records built from the buffer rely on that. An unknown key name stops
    // the construction.
    for (const QString& name : m_keyFields) {
        Field* field = findField(name);
        if (!field)
            throw Error(QStringLiteral("表 %1 没有 %2 列").arg(table.name, name));
        m_keyFieldIndex.push_back(field->index());
    }
    m_keyIndex = KeyIndex(int(m_keyFields.size()));
    m_indexListing = std::make_unique<IndexListing>(connection, table);
}

Dataset::~Dataset() = default;

// Columns come in field order, so column i of a result is field i; readWholeRow() depends on it.
QString Dataset::readableColumnList() const
{
    QStringList names;
    for (const FieldDef& field : m_table.fields)
        names << m_connection.sql().readable(field);
    return names.join(QStringLiteral(", "));
}

QString Dataset::byRowid() const
{
    return QStringLiteral("WHERE %1 = ?").arg(m_connection.sql().rowid());
}

// ---- controls ----

void Dataset::announce(unsigned change, int displayRow)
{
    // Only the kind of change is remembered while controls are disabled, not the row it concerned,
    // which is why refreshControls() makes them reload everything. Otherwise the layout goes out
    // before the position, so that controls know the rows before they are told which one is
    // current.
    if (m_controlsDisabled > 0) {
        m_heldBack |= change;
        return;
    }
    if (change & LayoutChange)
        emit layoutChanged();
    if (change & RowChange)
        emit rowChanged(displayRow);
    if (change & StateChange)
        emit stateChanged();
    if (change & CurrentChange)
        emit currentChanged();
}

void Dataset::disableControls()
{
    ++m_controlsDisabled;
}

// Calls nest: after two disableControls() only the second enableControls() refreshes. A call too
// many does nothing, as the count stops at zero.
void Dataset::enableControls()
{
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0)
        refreshControls();
}

void Dataset::refreshControls()
{
    // Cleared before the signals go out, so a change announced by one of their receivers is not
    // wiped afterwards.
    const unsigned held = std::exchange(m_heldBack, 0u);
    if (!held)
        return;
    // Controls reload everything after a change they did not see one by one.
    emit layoutChanged();
    emit stateChanged();
    emit currentChanged();
}

// ---- lifecycle ----

void Dataset::open()
{
    // An open dataset is left as it is; reading it afresh takes a close() first, as reread() does.
    if (active())
        return;
    m_rows.clear();
    m_keyIndex.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_damage.reset();
    // The row cache holds a blob column's length, never its content.
    QStringList cached;
    for (const auto& field : m_fields)
        cached << (field->kind() == FieldKind::Blob
                       ? m_connection.sql().contentLength(field->fieldName())
                       : m_connection.sql().readable(m_table.fields[std::size_t(field->index())]));
    m_fetch = std::make_unique<db::Statement>(m_connection,
        QStringLiteral("SELECT %1 FROM %2 %3").arg(cached.join(QStringLiteral(", ")), m_table.name, byRowid()));
    try {
        // The order and the version it belongs to come from one state of the file.
        std::optional<db::Transaction> snapshot;
        // Inside a caller's transaction the reads already share one, and ending it stays the
        // caller's business.
        if (!m_connection.inTransaction())
            snapshot.emplace(m_connection, db::Transaction::Kind::Read);
        // These three are what snapshotIsCurrent() later compares. They are taken before the order
        // is read and belong to the same snapshot.
        m_dataVersion = m_connection.dataVersion();
        m_writesAtOpen = m_connection.writeCount(m_table.name);
        m_ownWrites = 0;
        readOrder();
        if (snapshot)
            snapshot->commit();
    } catch (...) {
        // The state becomes Browse only after a complete read, so a failure leaves the dataset
        // closed and without half a list.
        m_rows.clear();
        m_fetch.reset();
        throw;
    }
    m_state = State::Browse;
    m_modified = false;
    showFirstRow();
}

// Shared by open() and reorderInMemory(). The cursor counts as being at the beginning even when
// there are rows; it is at the end as well only when there are none.
void Dataset::showFirstRow()
{
    m_pendingRowid.reset();
    m_position = m_rows.empty() ? std::nullopt : std::optional<std::size_t>(0);
    m_eof = m_rows.empty();
    m_bof = true;
    announce(LayoutChange);
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::close()
{
    if (!active())
        return;
    // Comes first because it may post a changed row, which needs the statements and lists released
    // below. If the post throws, the dataset stays open with the row still pending.
    checkBrowseMode();
    m_state = State::Inactive;
    m_rows.clear();
    m_keyIndex.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_fetch.reset();
    m_fetchWhole.reset();
    m_blobReads.clear();
    m_insert.reset();
    m_delete.reset();
    m_position.reset();
    m_pendingRowid.reset();
    m_eof = m_bof = true;
    announce(LayoutChange);
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

// Rows take their place in the order of the calls, so a readOrder() must deliver them already
// sorted.
void Dataset::addRow(std::int64_t rowid, const std::vector<std::string_view>& key, std::uint32_t nulls)
{
    m_rows.push_back({rowid, m_keyIndex.add(key), nulls});
}

// For rows without key columns: sort key 0 and no flags, as QueryDataset has them.
void Dataset::addRows(const std::vector<std::int64_t>& rowids)
{
    m_rows.reserve(m_rows.size() + rowids.size());
    for (std::int64_t rowid : rowids)
        m_rows.push_back({rowid, 0, 0});
}

// To be called once after each writing statement of this dataset. It counts the write both for the
// connection and here; counting it in one place only would make the dataset's own snapshot look
// outdated.
void Dataset::noteWrite()
{
    m_connection.noteWrite(m_table.name);
    ++m_ownWrites;
}

// True while nobody else has written to the table since the open. With the connection's count at 7
// on opening and two writes of our own, it must now read 9; a 10 means that another dataset on
// this connection wrote as well. The data version has to be unchanged too.
bool Dataset::snapshotIsCurrent()
{
    return active() && m_connection.writeCount(m_table.name) == m_writesAtOpen + m_ownWrites
           && m_connection.dataVersion() == m_dataVersion;
}

void Dataset::addRow(std::int64_t rowid)
{
    m_rows.push_back({rowid, 0, 0});
}

void Dataset::requireActive() const
{
    if (!active())
        throw Error(QStringLiteral("数据集未打开，不能进行此操作"));
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
}

// ---- position ----

std::optional<std::size_t> Dataset::resolvedPosition() const
{
    // A locate by hash leaves only a rowid; its position is searched here on first need and then
    // kept, although the method is const. If the rowid is no longer listed, the cursor falls back
    // to the first row.
    if (m_pendingRowid) {
        m_position = m_rows.find(*m_pendingRowid);
        m_pendingRowid.reset();
        if (!m_position && !m_rows.empty())
            m_position = 0;
    }
    return m_position;
}

// Callers set m_eof and m_bof beforehand, because whoever receives the announcement may ask for
// them at once.
void Dataset::setCurrent(std::optional<std::size_t> position)
{
    m_pendingRowid.reset();
    m_position = position;
    announce(CurrentChange);
}

// Counts from one: position 4 is record 5. A closed or empty dataset and a row still being
// inserted have no number and give -1.
int Dataset::recNo() const
{
    if (!active() || m_state == State::Insert || m_rows.empty())
        return -1;
    const auto position = resolvedPosition();
    return position ? int(*position) + 1 : -1;
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    m_eof = m_rows.empty();
    m_bof = true;
    setCurrent(m_rows.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    // Set at once, whereas next() reports the end only when asked to go beyond the last row.
    m_eof = true;
    m_bof = m_rows.empty();
    setCurrent(m_rows.empty() ? std::nullopt : std::optional<std::size_t>(m_rows.size() - 1));
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    const auto position = resolvedPosition();
    // With three rows, the step from position 1 to 2 leaves m_eof false. The next call finds 2 + 1
    // >= 3, stays on position 2 and sets m_eof; it announces that once, and further calls are
    // silent. A loop that runs until the end therefore sees the last row too.
    if (!position || *position + 1 >= m_rows.size()) {
        if (!std::exchange(m_eof, true))
            announce(CurrentChange);
        return;
    }
    m_eof = false;
    m_bof = false;
    setCurrent(*position + 1);
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    const auto position = resolvedPosition();
    if (!position || *position == 0) {
        if (!std::exchange(m_bof, true))
            announce(CurrentChange);
        return;
    }
    m_bof = false;
    m_eof = false;
    setCurrent(*position - 1);
}

void Dataset::moveTo(int position)
{
    requireActive();
    checkBrowseMode();
    if (m_rows.empty())
        return;
    // Of ten rows, 25 leads to position 9 and -3 to position 0. The empty list has to be turned
    // away first, as clamp needs an upper bound that is not below the lower one.
    const std::size_t target = std::size_t(std::clamp(position, 0, int(m_rows.size()) - 1));
    m_eof = m_bof = false;
    setCurrent(target);
}

// Display rows are the listed rows plus the new one while it is being inserted, since that one is
// not in m_rows yet.
int Dataset::displayRowCount() const
{
    if (!active())
        return 0;
    return int(m_rows.size()) + (m_state == State::Insert ? 1 : 0);
}

int Dataset::currentDisplayRow() const
{
    if (!active())
        return -1;
    if (m_state == State::Insert)
        return int(m_insertPosition);
    const auto position = resolvedPosition();
    return position ? int(*position) : -1;
}

QVariant Dataset::displayValue(int displayRow, int field)
{
    if (!active() || displayRow < 0 || field < 0 || field >= fieldCount())
        return {};
    std::size_t row = std::size_t(displayRow);
    // With a new row at place 2, display row 2 comes from the buffer and display row 3 is
    // m_rows[2], as everything below the new row has moved down by one. The buffer goes through
    // forCache(), so a blob shows its length here as it does in fetched rows.
    if (m_state == State::Insert) {
        if (row == m_insertPosition)
            return forCache(m_buffer)[std::size_t(field)];
        if (row > m_insertPosition)
            --row;
    } else if (m_state == State::Edit && int(row) == currentDisplayRow()) {
        return forCache(m_buffer)[std::size_t(field)];
    }
    if (row >= m_rows.size())
        return {};
    return fetch(m_rows[row].rowid)[std::size_t(field)];
}

void Dataset::moveToDisplayRow(int displayRow)
{
    requireActive();
    if (displayRow < 0 || displayRow == currentDisplayRow())
        return;
    // Both are noted before checkBrowseMode(), which ends the insert. With a new row at place 2
    // and display row 5 asked for, a posted row keeps its place and the target stays 5; a dropped
    // one closes the gap and the target becomes 4.
    const bool wasInserting = m_state == State::Insert;
    const std::size_t insertPosition = m_insertPosition;
    checkBrowseMode();
    // A dropped new row no longer takes a place in the grid.
    int target = displayRow;
    if (wasInserting && m_lastInsertDropped && std::size_t(displayRow) > insertPosition)
        --target;
    moveTo(target);
}

// ---- fields ----

Field& Dataset::fields(int index)
{
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("列号 %1 超出范围").arg(index));
    return *m_fields[std::size_t(index)];
}

// Ignores case and gives null for an unknown name; fieldByName() throws instead.
Field* Dataset::findField(const QString& name)
{
    for (auto& field : m_fields)
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name)
{
    if (Field* field = findField(name))
        return *field;
    throw Error(QStringLiteral("%1：找不到列“%2”").arg(objectName(), name));
}

// The oldest rows go first; the order queue may still name rows dropped since, which is harmless.
void Dataset::makeRoomInCache()
{
    // Each cached row has at least one entry in the queue, so there is one to take while the cache
    // is full. The second condition bounds the queue itself: a row dropped and read again adds an
    // entry each time without making the cache larger. An old entry may evict a row that was read
    // again since, which costs only another read.
    while (m_cache.size() >= cacheCapacity || m_cacheOrder.size() >= 4 * cacheCapacity) {
        m_cache.erase(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
}

void Dataset::remember(std::int64_t rowid, const Row& row)
{
    // A row already cached is replaced where it is and keeps its place in the eviction queue.
    if (auto it = m_cache.find(rowid); it != m_cache.end()) {
        it->second = forCache(row);
        return;
    }
    makeRoomInCache();
    m_cacheOrder.push_back(rowid);
    m_cache.emplace(rowid, forCache(row));
}

// Gives a row from the cache, reading it first if needed. The reference points into the cache, so
// it must not be kept across another fetch, which may evict the row.
const Dataset::Row& Dataset::fetch(std::int64_t rowid)
{
    if (auto it = m_cache.find(rowid); it != m_cache.end())
        return it->second;
    makeRoomInCache();
    Row row(m_fields.size());
    m_fetch->bindInt64(1, rowid);
    // A row the file can no longer give reads as empty: one damaged row must not take the rows
    // around it with it. So does a row another program deleted since the open, which is no damage.
    bool missing = false;
    try {
        if (m_fetch->step()) {
            // A blob column arrives here as its length, so it skips normalised(), which would turn
            // the number into bytes.
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = m_fields[i]->kind() == FieldKind::Blob ? m_fetch->value(int(i))
                                                                : normalised(i, m_fetch->value(int(i)));
        } else {
            missing = true;
        }
    } catch (const std::exception& error) {
        // The statement is used for every fetch, so it is reset before the exception goes on as
        // well. The cast below relies on isDamage() accepting nothing but a db::Failure.
        m_fetch->reset();
        if (!db::isDamage(error))
            throw;
        noteDamage(static_cast<const db::Failure&>(error));
        row.assign(m_fields.size(), QVariant());
    }
    m_fetch->reset();
    if (missing && listedButMissing(rowid))
        noteDamage(missingRowFailure());
    m_cacheOrder.push_back(rowid);
    return m_cache.emplace(rowid, std::move(row)).first->second;
}

// The key under which the index should list a row, in the index's column order. With key fields A,
// B and an index on B, A, keyAt is 1, 0. If the index has a column that is not among the key
// fields, or the row is not listed here, there is no answer.
std::optional<QVariantList> Dataset::listedKey(std::int64_t rowid) const
{
    if (!m_indexListing)
        return std::nullopt;
    std::vector<int> keyAt;
    for (const QString& column : m_indexListing->columns()) {
        const auto at = std::find_if(m_keyFields.begin(), m_keyFields.end(),
            [&](const QString& key) { return key.compare(column, Qt::CaseInsensitive) == 0; });
        if (at == m_keyFields.end())
            return std::nullopt;
        keyAt.push_back(int(at - m_keyFields.begin()));
    }
    const auto position = m_rows.find(rowid);
    if (!position)
        return std::nullopt;
    const RowEntry& entry = m_rows[*position];
    const KeyIndex::Record record = m_keyIndex.current(entry);
    QVariantList key;
    for (const int at : keyAt) {
        const std::string_view part = m_keyIndex.part(record, at);
        // A null and an empty text have the same empty bytes in the key record; only the flag
        // tells them apart.
        key << ((entry.flags & RowList::nullKey(at))
                    ? QVariant()
                    : QVariant(QString::fromUtf8(part.data(), qsizetype(part.size()))));
    }
    return key;
}

bool Dataset::listedButMissing(std::int64_t rowid)
{
    // Nobody changed the table since its order was read from the index, which listed the row.
    if (snapshotIsCurrent())
        return true;
    // The table has changed since, so the index is asked whether it lists the row now. If it does
    // not, the row was simply deleted; without a key the question cannot be put, and the row
    // counts as deleted too.
    const auto key = listedKey(rowid);
    if (!key)
        return false;
    try {
        return m_indexListing->lists(rowid, *key);
    } catch (const std::exception& error) {
        // Damage that even the index cannot be read past is damage all the same.
        if (db::isDamage(error))
            return true;
        throw;
    }
}

db::Failure Dataset::missingRowFailure() const
{
    const QString reason = QStringLiteral("表 %1 的索引列出的行在表中读不到").arg(m_table.name);
    return db::Failure(
        db::FailureKind::Corrupt, db::failureMessage(db::FailureKind::Corrupt, m_connection.where(), reason), reason);
}

// Only the first damage since the open is kept and signalled, so a grid full of unreadable rows
// reports it once.
void Dataset::noteDamage(const db::Failure& failure)
{
    if (m_damage)
        return;
    m_damage = std::make_unique<db::Failure>(failure);
    emit damageFound(failure.message());
}

// Brings stored values to one type per kind of field: bytes for a blob, text for the rest, so the
// number 12 becomes "12". A null passes unchanged, which keeps it distinct from an empty text.
QVariant Dataset::normalised(std::size_t field, const QVariant& stored) const
{
    if (stored.isNull())
        return stored;
    if (m_fields[field]->kind() == FieldKind::Blob)
        return stored.typeId() == QMetaType::QByteArray ? stored : QVariant(stored.toString().toUtf8());
    return stored.typeId() == QMetaType::QString ? stored : QVariant(stored.toString());
}

// Replaces a blob of 2048 bytes by the number 2048, the form in which the statement made by open()
// delivers it. Cached rows thus look the same whether they came from the table or from the buffer.
Dataset::Row Dataset::forCache(const Row& row) const
{
    Row cached = row;
    for (std::size_t i = 0; i < cached.size(); ++i)
        if (m_fields[i]->kind() == FieldKind::Blob && !cached[i].isNull())
            cached[i] = QVariant::fromValue<qlonglong>(cached[i].toByteArray().size());
    return cached;
}

// The whole row with its blobs, as the values a control edits; stored keeps them as the table
// gave them, for the post to check that nobody changed them meanwhile.
std::optional<Dataset::Row> Dataset::readWholeRow(std::int64_t rowid, Row& stored)
{
    // Made on the first edit and kept until the dataset closes, as browsing never needs it.
    if (!m_fetchWhole)
        m_fetchWhole = std::make_unique<db::Statement>(
            m_connection, QStringLiteral("SELECT %1 FROM %2 %3").arg(readableColumnList(), m_table.name, byRowid()));
    Row row(m_fields.size());
    stored.assign(m_fields.size(), QVariant());
    m_fetchWhole->bindInt64(1, rowid);
    bool found = false;
    try {
        found = m_fetchWhole->step();
        if (found) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                stored[i] = m_fetchWhole->value(int(i));
                row[i] = normalised(i, stored[i]);
            }
        }
    } catch (...) {
        m_fetchWhole->reset();
        throw;
    }
    m_fetchWhole->reset();
    if (!found)
        return std::nullopt;
    return row;
}

// Each blob column gets a statement of its own on its first read. A row that is gone gives a null
// value, not an error.
QVariant Dataset::readBlob(std::int64_t rowid, int field)
{
    if (m_blobReads.empty())
        m_blobReads.resize(m_fields.size());
    auto& read = m_blobReads[std::size_t(field)];
    if (!read)
        read = std::make_unique<db::Statement>(
            m_connection, QStringLiteral("SELECT %1 FROM %2 %3")
                              .arg(m_fields[std::size_t(field)]->fieldName(), m_table.name, byRowid()));
    read->bindInt64(1, rowid);
    QVariant value;
    if (read->step())
        value = normalised(std::size_t(field), read->value(0));
    read->reset();
    return value;
}

void Dataset::dropCached(std::int64_t rowid)
{
    // The order queue may keep the rowid; evicting an absent row is harmless.
    m_cache.erase(rowid);
}

QVariant Dataset::currentValue(int field)
{
    if (!active())
        return {};
    if (isEditing())
        return m_buffer[std::size_t(field)];
    const auto position = resolvedPosition();
    if (!position)
        return {};
    const std::int64_t rowid = m_rows[*position].rowid;
    // The cached length already tells whether there is content, so a null blob costs no read of
    // its own.
    if (m_fields[std::size_t(field)]->kind() == FieldKind::Blob)
        return fetch(rowid)[std::size_t(field)].isNull() ? QVariant() : readBlob(rowid, field);
    return fetch(rowid)[std::size_t(field)];
}

// Bytes for a blob, characters as QString counts them for text, and 0 for a null. Outside an edit
// the size of a blob is the cached length, so its content is not loaded.
qint64 Dataset::currentContentSize(int field)
{
    if (!active())
        return 0;
    if (isEditing()) {
        const QVariant& value = m_buffer[std::size_t(field)];
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray().size() : value.toString().size();
    }
    const auto position = resolvedPosition();
    if (!position)
        return 0;
    const QVariant value = fetch(m_rows[*position].rowid)[std::size_t(field)];
    if (m_fields[std::size_t(field)]->kind() == FieldKind::Blob)
        return value.toLongLong();
    return value.toString().size();
}

void Dataset::setCurrentValue(int field, const QVariant& value)
{
    requireEditing();
    // Checked before anything is touched: if the check throws, the buffer and m_modified are as
    // they were. Setting an equal value still marks the row as modified; updateRow() finds out
    // later that nothing differs.
    QVariant checked = m_fields[std::size_t(field)]->checkedValue(value);
    m_buffer[std::size_t(field)] = std::move(checked);
    m_modified = true;
    announce(RowChange, currentDisplayRow());
}

// ---- editing ----

void Dataset::startInsert(std::size_t displayPosition)
{
    checkBrowseMode();
    m_buffer.assign(m_fields.size(), QVariant());
    m_original.clear();
    m_modified = false;
    // The new row exists only in the buffer until it is posted. m_rows stays as it is and
    // m_position keeps naming the row the cursor stood on, to which cancel() returns.
    m_insertPosition = std::min(displayPosition, m_rows.size());
    m_state = State::Insert;
    announce(LayoutChange);
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::append()
{
    requireActive();
    checkBrowseMode();
    startInsert(m_rows.size());
    m_eof = true;
}

// The new row goes in before the current one, or to place 0 when there is none. The position is
// read after checkBrowseMode(), because a post in there can change it.
void Dataset::insert()
{
    requireActive();
    checkBrowseMode();
    const auto position = resolvedPosition();
    startInsert(position.value_or(0));
}

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    const auto position = resolvedPosition();
    // Without a row to change, editing means entering the first one.
    if (!position) {
        insert();
        return;
    }
    const std::int64_t rowid = m_rows[*position].rowid;
    // m_original receives the values as the table stores them and m_buffer the normalised ones.
    // The cache is refreshed on the way, so the grid shows what the edit really starts from.
    if (auto whole = readWholeRow(rowid, m_original)) {
        m_buffer = std::move(*whole);
        remember(rowid, m_buffer);
    } else {
        if (listedButMissing(rowid)) {
            const db::Failure failure = missingRowFailure();
            noteDamage(failure);
            throw failure;
        }
        // Gone since it was read: the edit starts from what was shown, and its post is refused
        // as a post of a row that another program changed.
        m_buffer = fetch(rowid);
        // The cached row has only the lengths of its blobs, and these must not be taken for
        // content.
        for (std::size_t i = 0; i < m_buffer.size(); ++i)
            if (m_fields[i]->kind() == FieldKind::Blob)
                m_buffer[i] = QVariant();
        m_original = m_buffer;
    }
    m_modified = false;
    // Set only once the row has been read, so a failure above leaves the dataset browsing.
    m_state = State::Edit;
    announce(StateChange);
    announce(RowChange, int(*position));
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    const bool inserting = m_state == State::Insert;
    m_state = State::Browse;
    m_modified = false;
    m_buffer.clear();
    m_original.clear();
    // Tells moveToDisplayRow() whether the place of the new row has vanished from the grid.
    m_lastInsertDropped = inserting;
    if (inserting) {
        if (!m_rows.empty() && !resolvedPosition())
            m_position = 0;
        announce(LayoutChange);
    } else if (const auto position = resolvedPosition()) {
        announce(RowChange, int(*position));
    }
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::updateRecord()
{
    if (isEditing())
        emit aboutToPost();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // Controls write what they still hold into the buffer now, which may set m_modified; testing
    // the flag earlier would lose a value that was just typed.
    updateRecord();
    if (m_modified)
        writeRow();
    else
        cancel();
}

// Unlike checkBrowseMode(), this writes an unmodified row as well: a new row nobody filled in is
// inserted with nulls.
void Dataset::post()
{
    requireActive();
    if (!isEditing())
        return;
    updateRecord();
    writeRow();
}

void Dataset::writeRow()
{
    // Both throw before they leave the editing state, so after a refused write the buffer is
    // intact and the user can correct or cancel it.
    if (m_state == State::Insert)
        insertRow();
    else
        updateRow();
    m_buffer.clear();
    m_original.clear();
    m_modified = false;
    announce(StateChange);
    announce(CurrentChange);
}

// One bit for each key column that is null, the same flags that TableDataset::readOrder() sets
// while reading.
std::uint32_t Dataset::bufferNulls() const
{
    std::uint32_t nulls = 0;
    for (std::size_t k = 0; k < m_keyFieldIndex.size(); ++k)
        if (m_buffer[std::size_t(m_keyFieldIndex[k])].isNull())
            nulls |= RowList::nullKey(int(k));
    return nulls;
}

// Joins the key parts in the order of m_keyFields, with a null as empty text, so the record
// compares with those read from the table.
KeyIndex::Record Dataset::bufferKey()
{
    std::vector<QString> parts;
    for (int index : m_keyFieldIndex)
        parts.push_back(m_buffer[std::size_t(index)].toString());
    return m_keyIndex.add(parts);
}

void Dataset::insertRow()
{
    if (!m_insert) {
        QStringList names;
        for (const auto& field : m_fields)
            names << field->fieldName();
        m_insert = std::make_unique<db::Statement>(m_connection, m_connection.sql().insert(m_table.name, names));
    }
    for (std::size_t i = 0; i < m_buffer.size(); ++i)
        m_insert->bind(int(i) + 1, m_buffer[i]);
    const std::int64_t rowid = m_insert->insert();
    noteWrite();
    const std::size_t position = m_insertPosition;
    const KeyIndex::Record key = m_keyFields.isEmpty() ? 0 : bufferKey();
    // Keep the sort keys ordered: a new row borrows its neighbour's, and Locate checks it by its own.
    KeyIndex::Record sortKey = key;
    // With sort keys A and C, a new row Z at position 1 borrows C, and the list reads A, C, C:
    // still ascending, so a binary search keeps working. Its own key Z is noted by setMoved(), and
    // the dirty flag tells reorderInMemory() to put the row where it belongs.
    if (position < m_rows.size())
        sortKey = m_rows[position].sortKey;
    else if (!m_rows.empty())
        sortKey = m_rows[m_rows.size() - 1].sortKey;
    const bool atEnd = position >= m_rows.size();
    m_rows.insert(position, {rowid, sortKey, RowList::dirty | bufferNulls()});
    m_keyIndex.setMoved(rowid, key);
    // A row at the end can be added to the key hash; one placed anywhere else makes the hash
    // invalid.
    if (atEnd)
        m_keyIndex.rowAppended(rowid, key);
    else
        m_keyIndex.invalidateHash();
    remember(rowid, m_buffer);
    // Left before the layout is announced: displayRowCount() adds one during an insert and would
    // count the new row twice.
    m_state = State::Browse;
    m_lastInsertDropped = false;
    m_position = position;
    m_pendingRowid.reset();
    announce(LayoutChange);
}

void Dataset::updateRow()
{
    const auto position = resolvedPosition();
    RowEntry& entry = m_rows[*position];
    QStringList assignments;
    QStringList unchangedElsewhere;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < m_buffer.size(); ++i) {
        const QVariant original = normalised(i, m_original[i]);
        // A null QString and an empty one compare equal, so changing one into the other is noticed
        // only by the second test.
        if (m_buffer[i] != original || m_buffer[i].isNull() != original.isNull()) {
            const QString& name = m_fields[i]->fieldName();
            assignments << QStringLiteral("%1 = ?").arg(name);
            // Only the columns this post changes must still hold what the edit began with:
            // another program's change to them is not overwritten unseen.
            unchangedElsewhere << m_connection.sql().unchanged(m_table.fields[i]);
            changed.push_back(i);
        }
    }
    // A post that changes nothing runs no statement and cannot be refused.
    if (!changed.empty()) {
        db::Statement update(m_connection, QStringLiteral("UPDATE %1 SET %2 %3 AND %4")
                                               .arg(m_table.name, assignments.join(QStringLiteral(", ")), byRowid(),
                                                   unchangedElsewhere.join(QStringLiteral(" AND "))));
        // The parameters follow the text of the statement. With two changed columns, 1 and 2 are
        // the new values, 3 is the rowid, and 4 and 5 are the values from before the edit.
        int index = 1;
        for (std::size_t i : changed)
            update.bind(index++, m_buffer[i]);
        update.bindInt64(index++, entry.rowid);
        // Bound as the table gave them, not normalised: the condition compares them with what is
        // stored, where a number need not equal its text.
        for (std::size_t i : changed)
            update.bind(index++, m_original[i]);
        update.run();
        noteWrite();
        // Either the row is gone or one of these columns holds something else by now. The
        // exception leaves the edit open with its buffer.
        if (m_connection.changes() == 0)
            throw Error(rowNotLocated());
        if (!m_keyFields.isEmpty()) {
            const KeyIndex::Record key = bufferKey();
            const std::uint32_t nulls = bufferNulls();
            const std::uint32_t nullMask = ~std::uint32_t(RowList::dirty);
            // The dirty flag is masked out, since it says nothing about the key. A row that is
            // already dirty and keeps its key needs no new entry.
            if (!m_keyIndex.sameParts(m_keyIndex.current(entry), key) || (entry.flags & nullMask) != nulls) {
                // The row stays where it is with its old sort key, so the list remains in order
                // and does not jump under the user. Searches use the current key of a dirty row
                // instead.
                entry.flags = RowList::dirty | nulls;
                m_keyIndex.setMoved(entry.rowid, key);
                m_keyIndex.invalidateHash();
            }
        }
    }
    remember(entry.rowid, m_buffer);
    m_state = State::Browse;
    announce(RowChange, int(*position));
}

void Dataset::remove()
{
    requireActive();
    // A new row was never written, so dropping it is all there is to delete.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    const auto position = resolvedPosition();
    if (!position || m_rows.empty())
        throw Error(QStringLiteral("数据集是空的，不能进行此操作"));
    const std::int64_t rowid = m_rows[*position].rowid;
    if (!m_delete)
        m_delete = std::make_unique<db::Statement>(
            m_connection, QStringLiteral("DELETE FROM %1 %2").arg(m_table.name, byRowid()));
    m_delete->bindInt64(1, rowid);
    m_delete->run();
    noteWrite();
    // Nothing was deleted: either the index names a row that the table cannot give, which is
    // damage, or another program was faster.
    if (m_connection.changes() == 0) {
        if (listedButMissing(rowid)) {
            const db::Failure failure = missingRowFailure();
            noteDamage(failure);
            throw failure;
        }
        throw Error(rowNotLocated());
    }
    forgetRow(*position);
}

// Takes a row out of the list, the cache and the key index without touching the table. The cursor
// keeps its number: of five rows, deleting position 2 puts the former row 3 under it, and deleting
// position 4 moves it back to 3 and reports the end. The rowid is read first, as the entry is gone
// after the erase.
void Dataset::forgetRow(std::size_t position)
{
    const std::int64_t rowid = m_rows[position].rowid;
    m_rows.erase(position);
    dropCached(rowid);
    m_keyIndex.forget(rowid);
    m_keyIndex.invalidateHash();
    if (m_rows.empty()) {
        m_position.reset();
        m_eof = m_bof = true;
    } else if (position >= m_rows.size()) {
        m_position = m_rows.size() - 1;
        m_eof = true;
    }
    announce(LayoutChange);
    announce(CurrentChange);
}

// Removes the first row from the list only and hands over its rowid. The row remains in the table
// until the caller passes the collected rowids to deleteTaken().
std::int64_t Dataset::takeFirst()
{
    requireActive();
    checkBrowseMode();
    if (m_rows.empty())
        throw Error(QStringLiteral("数据集是空的，不能进行此操作"));
    const std::int64_t rowid = m_rows[0].rowid;
    m_pendingRowid.reset();
    m_position = 0;
    forgetRow(0);
    return rowid;
}

void Dataset::deleteTaken(std::vector<std::int64_t> rowids, bool wholeTable)
{
    // In the order of the file, not of the keys: each page is visited once.
    std::sort(rowids.begin(), rowids.end());
    m_connection.deleteRows(m_table.name, rowids, wholeTable);
    // The whole batch is noted as one write, here and at the connection alike, so the snapshot
    // stays valid.
    noteWrite();
}

// The caller owns the stream. A write stream has to be closed or destroyed before the post,
// because the field gets the bytes only then.
std::unique_ptr<QIODevice> Dataset::createBlobStream(Field& field, BlobMode mode)
{
    if (mode == BlobMode::Write) {
        requireEditing();
        return std::make_unique<BlobWriteStream>(field);
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(field.asBytes());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Gives the list for the present state of the table: the snapshot if it still holds, otherwise a
// new reading placed in fresh. The result may refer to fresh, so the caller has to keep that alive
// as long as it uses the list.
const RowList& Dataset::rowsInThisState(RowList& fresh)
{
    requireActive();
    const RowList& rows = snapshotIsCurrent() ? m_rows : readOrderAgain(fresh);
    // The order comes from an index: one that lists fewer or more rows than the table holds is
    // damaged, and so is the table whose rows it lists only in part.
    if (listsWholeTable()) {
        // If the table counts 500 rows and the list has 498, two would be left out without notice;
        // the difference raises an error instead.
        db::Statement count(m_connection, m_connection.sql().countRows(m_table.name));
        if (count.step() && count.int64(0) != std::int64_t(rows.size()))
            throw db::damageFound(m_connection, QStringLiteral("表 %1 有 %2 行，它的索引却列出 %3 行")
                                                    .arg(m_table.name)
                                                    .arg(count.int64(0))
                                                    .arg(rows.size()));
    }
    return rows;
}

const RowList& Dataset::readOrderAgain(RowList& fresh)
{
    // readOrder() fills the snapshot's own lists; they are lent to it and given back.
    fresh.clear();
    KeyIndex keys(int(m_keyFields.size()));
    // The key index is swapped together with the rows, as addRow() fills both and their records
    // belong together. Afterwards the controls have their old snapshot back, so the cursor still
    // fits.
    std::swap(m_rows, fresh);
    std::swap(m_keyIndex, keys);
    const auto giveBack = [&] {
        std::swap(m_rows, fresh);
        std::swap(m_keyIndex, keys);
    };
    try {
        readOrder();
    } catch (...) {
        // A failed reading must not leave the half-filled lists in place of the snapshot.
        giveBack();
        throw;
    }
    giveBack();
    return fresh;
}

// Hands each row to visit in the order of the dataset, as a statement standing on that row. An
// exception can come after some rows have been visited, so a caller must not treat what it
// gathered until then as complete.
void Dataset::forEachRow(const std::function<void(db::Statement& row)>& visit)
{
    requireActive();
    checkBrowseMode();
    // One read transaction: the rows come from one state of the file, and the file lock is
    // taken once rather than once a row. The rows listed in it must all be there.
    std::optional<db::Transaction> snapshot;
    if (!m_connection.inTransaction())
        snapshot.emplace(m_connection, db::Transaction::Kind::Read);
    RowList fresh;
    const RowList& rows = rowsInThisState(fresh);
    db::Statement read(
        m_connection, QStringLiteral("SELECT %1 FROM %2 %3").arg(readableColumnList(), m_table.name, byRowid()));
    const QString inOrder = m_connection.sql().selectInOrder(m_table.name, readableColumnList());
    // Without a statement that takes a list of rowids, the rows are read one by one.
    if (inOrder.isEmpty()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            read.bindInt64(1, rows[i].rowid);
            if (!read.step())
                throw db::unreadableRow(m_connection, m_table.name, rows[i].rowid);
            visit(read);
            read.reset();
        }
    } else {
        db::Statement listed(m_connection, inOrder);
        constexpr std::size_t rowsAList = 2000;
        // Each run asks for up to 2000 rows, so 4500 rows take lists of 2000, 2000 and 500. Rowids
        // 3, 8 and 12 are passed as the text {3,8,12}.
        for (std::size_t from = 0; from < rows.size(); from += rowsAList) {
            const std::size_t to = std::min(rows.size(), from + rowsAList);
            QByteArray list = "{";
            for (std::size_t i = from; i < to; ++i) {
                if (i > from)
                    list += ',';
                list += QByteArray::number(qlonglong(rows[i].rowid));
            }
            list += '}';
            listed.bindText(1, QString::fromLatin1(list));
            std::size_t came = 0;
            while (listed.step()) {
                visit(listed);
                ++came;
            }
            listed.reset();
            // A missing row does not show up by itself in a list query; it only makes the count
            // fall short.
            if (came != to - from) {
                // The row that did not come, for the message.
                std::int64_t missing = rows[from].rowid;
                // The rows of this list are read singly until one is not found. If all of them
                // turn up this time, the message names the first of the list.
                for (std::size_t i = from; i < to; ++i) {
                    read.bindInt64(1, rows[i].rowid);
                    const bool found = read.step();
                    read.reset();
                    if (!found) {
                        missing = rows[i].rowid;
                        break;
                    }
                }
                throw db::unreadableRow(m_connection, m_table.name, missing);
            }
        }
    }
    if (snapshot)
        snapshot->commit();
}

// ---- locate ----

const Dataset::LocatePlan& Dataset::locatePlan(const QString& keyFields)
{
    // An import locates with the same columns once a row: they are looked at once.
    if (m_plan && m_plan->keyFields == keyFields)
        return *m_plan;
    LocatePlan plan;
    plan.keyFields = keyFields;
    plan.names = splitFieldNames(keyFields);
    for (const QString& name : plan.names) {
        // Called only for its exception when the column is unknown.
        fieldByName(name);
        const auto at = std::find_if(m_keyFields.begin(), m_keyFields.end(),
            [&](const QString& key) { return key.compare(name, Qt::CaseInsensitive) == 0; });
        // With key fields A, B, C, the request "C;A" gives positions 2 and 0. A column outside the
        // key gives -1, which rules out the key index for the whole request.
        plan.keyPosition.push_back(at == m_keyFields.end() ? -1 : int(at - m_keyFields.begin()));
    }
    plan.onKeys = !m_keyFields.isEmpty()
                  && std::find(plan.keyPosition.begin(), plan.keyPosition.end(), -1) == plan.keyPosition.end();
    m_plan = std::move(plan);
    return *m_plan;
}

// Moves to the first matching row and returns true; without a match the cursor stays, although a
// pending edit has been posted or dropped by then. The way of searching depends on the columns:
// the sorted list for the first key column, the hash for the complete key, and SQL for everything
// else.
bool Dataset::locate(const QString& keyFields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    checkBrowseMode();
    const LocatePlan& plan = locatePlan(keyFields);
    const QStringList& names = plan.names;
    if (names.isEmpty() || names.size() != values.size())
        throw Error(QStringLiteral("查找时列“%1”的每一列都需要一个值").arg(keyFields));

    std::optional<std::size_t> found;
    const bool onKeys = plan.onKeys;
    // The list is sorted by this column first, so equal values and common beginnings lie next to
    // each other. That does not hold for a later key column alone.
    if (onKeys && names.size() == 1 && plan.keyPosition.front() == 0) {
        found = m_keyIndex.findInOrder(m_rows, values.front().toString(), options.partialKey);
    } else if (onKeys && !options.partialKey && names.size() == m_keyFields.size()) {
        std::vector<QString> ordered(std::size_t(m_keyFields.size()));
        // The request may name the key columns in another order than the key has: for key A, B and
        // the request "B;A", the second value is put first.
        for (int i = 0; i < names.size(); ++i)
            ordered[std::size_t(plan.keyPosition[std::size_t(i)])] = values[i].toString();
        // Found by its rowid: the position is looked up only when someone asks for it, which
        // an import that locates every row of a file never does.
        if (const auto rowid = m_keyIndex.findEqual(m_rows, ordered)) {
            m_eof = m_bof = false;
            // The old position has to go, and resolvedPosition() replaces it from the pending
            // rowid when it is asked.
            m_position.reset();
            m_pendingRowid = *rowid;
            announce(CurrentChange);
            return true;
        }
        return false;
    } else {
        found = locateBySql(names, values, options);
    }
    if (!found)
        return false;
    m_eof = m_bof = false;
    setCurrent(*found);
    return true;
}

// Builds the hash ahead of a series of locates on the complete key.
void Dataset::prepareLocate()
{
    requireActive();
    m_keyIndex.prepareHash(m_rows);
}

std::optional<std::size_t> Dataset::locateBySql(
    const QStringList& names, const QVariantList& values, LocateOptions options)
{
    // Byte by byte, as the order and the other ways of finding a row compare.
    const db::Dialect& sql = m_connection.sql();
    const QString parameter = sql.bytewise(QStringLiteral("?"));
    QStringList conditions;
    for (const QString& name : names) {
        const QString column = fieldByName(name).fieldName();
        // The beginning "AB" finds "ABC", as its first two characters are compared. An empty
        // beginning finds only empty or null columns, not every row. Null and empty text count as
        // equal in both forms.
        if (options.partialKey)
            conditions << QStringLiteral(
                "(CASE WHEN %2 = '' THEN coalesce(%1, '') = '' ELSE substr(%1, 1, length(%2)) = %2 END)")
                              .arg(column, parameter);
        else
            conditions << QStringLiteral("coalesce(%1, '') = %2").arg(column, parameter);
    }
    db::Statement query(m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                          .arg(sql.rowid(), m_table.name, conditions.join(QStringLiteral(" AND "))));
    int index = 1;
    for (const QVariant& value : values) {
        const QString text = value.toString();
        query.bindText(index++, text);
        // The partial condition contains the parameter three times, the other one once.
        if (options.partialKey) {
            query.bindText(index++, text);
            query.bindText(index++, text);
        }
    }
    std::unordered_set<std::int64_t> candidates;
    while (query.step())
        candidates.insert(query.int64(0));
    if (candidates.empty())
        return std::nullopt;
    // The query returns its rowids in no particular order, so the list decides which match comes
    // first. Rows that were added to the table after the snapshot are not in the list and are
    // passed over.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (candidates.count(m_rows[i].rowid))
            return i;
    return std::nullopt;
}

void Dataset::reorderInMemory()
{
    std::vector<RowEntry> placed;
    std::vector<RowEntry> moved;
    placed.reserve(m_rows.size());
    // Rows that are not dirty are still in order among themselves, because their sort keys never
    // changed. Only the dirty ones get their current key and are sorted, and one merge joins the
    // two lists.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        RowEntry entry = m_rows[i];
        if (entry.flags & RowList::dirty) {
            entry.sortKey = m_keyIndex.current(entry);
            entry.flags &= ~std::uint32_t(RowList::dirty);
            moved.push_back(entry);
        } else {
            placed.push_back(entry);
        }
    }
    // Has to agree with the order in which readOrder() gets the rows: the bytes of the key
    // columns, then the rowid.
    const auto before = [this](const RowEntry& a, const RowEntry& b) {
        for (int column = 0; column < m_keyIndex.columns(); ++column) {
            const int order = m_keyIndex.part(a.sortKey, column).compare(m_keyIndex.part(b.sortKey, column));
            if (order != 0)
                return order < 0;
        }
        return a.rowid < b.rowid;
    };
    std::sort(moved.begin(), moved.end(), before);
    std::vector<RowEntry> merged;
    merged.reserve(placed.size() + moved.size());
    std::merge(placed.begin(), placed.end(), moved.begin(), moved.end(), std::back_inserter(merged), before);
    m_rows.clear();
    m_rows.reserve(merged.size());
    for (const RowEntry& entry : merged) {
        // The sort key is the current key again, so the separate note of a moved key is no longer
        // needed.
        m_keyIndex.forget(entry.rowid);
        m_rows.push_back(entry);
    }
    m_keyIndex.invalidateHash();
    showFirstRow();
}

// ---- the two kinds ----

TableDataset::TableDataset(db::Connection& connection, const TableDef& table, const QString& indexFieldNames,
    const QStringList& lookupFields, QObject* parent)
    : Dataset(
        connection, table,
        [&] {
            // The lookup columns follow the index columns unless they are among them: index "Name"
            // with lookups Name and Type gives the key Name, Type. The index columns lead the
            // sorting, and Locate can use the key index for the others too.
            QStringList keys = splitFieldNames(indexFieldNames);
            for (const QString& field : lookupFields)
                if (!keys.contains(field, Qt::CaseInsensitive))
                    keys << field;
            return keys;
        }(),
        parent)
    , m_indexFieldNames(indexFieldNames)
{ }

void TableDataset::readOrder()
{
    const QStringList keys = keyFields();
    const db::Dialect& sql = connection().sql();
    // Byte order whatever collation the columns declare, ties by the other key columns and the
    // rowid: Locate's binary search relies on it, and searches list their rows in it too.
    const QString order = keys.isEmpty() ? QString() : sql.keyOrder(keys);
    db::Statement query(connection(),
        QStringLiteral("SELECT %1%2%3 FROM %4%5")
            .arg(sql.rowid(), keys.isEmpty() ? QString() : QStringLiteral(", "), keys.join(QStringLiteral(", ")),
                table().name, order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
    std::vector<std::string_view> key(std::size_t(keys.size()));
    while (query.step()) {
        std::uint32_t nulls = 0;
        // Column 0 of the result is the rowid, so key column i is found at i + 1. A null becomes
        // an empty text with its bit set.
        for (int i = 0; i < keys.size(); ++i) {
            int length = 0;
            const char* data = query.utf8(i + 1, &length);
            key[std::size_t(i)] = data ? std::string_view(data, std::size_t(length)) : std::string_view();
            if (query.isNull(i + 1))
                nulls |= RowList::nullKey(i);
        }
        addRow(query.int64(0), key, nulls);
    }
}

namespace {

// The order of the key index: the key columns' bytes, then the rowid.
bool keyIndexBefore(
    const KeyIndex& index, KeyIndex::Record a, std::int64_t rowidA, KeyIndex::Record b, std::int64_t rowidB)
{
    for (int column = 0; column < index.columns(); ++column) {
        const int order = index.part(a, column).compare(index.part(b, column));
        if (order != 0)
            return order < 0;
    }
    // The rowid settles equal keys, so two different rows never compare as equal and the result is
    // the same each time.
    return rowidA < rowidB;
}

} // namespace

std::optional<std::vector<std::int64_t>> TableDataset::searchRows(const QString& column, const QString& pattern)
{
    const QStringList keys = keyFields();
    const int keyColumn = int(keys.indexOf(column, 0));
    // No value means that the snapshot cannot answer and the caller must ask the engine; an empty
    // list would mean that nothing matches. The column name is compared with its case, so it
    // should come from the field itself.
    if (keyColumn < 0 || isEditing() || !snapshotIsCurrent())
        return std::nullopt;
    const LikeMatcher matcher(pattern);
    const RowList& all = rows();
    const KeyIndex& index = keyIndex();
    const auto matches = [&](const RowEntry& entry) {
        // A null matches no pattern, not even one that accepts any text, just as LIKE treats it in
        // SQL.
        return !(entry.flags & RowList::nullKey(keyColumn))
               && matcher.matches(index.part(index.current(entry), keyColumn));
    };

    // Rows in their place, matched in slices on several threads; rows posted since the open on
    // their own, to be merged in where the index has them.
    const std::size_t count = all.size();
    // One thread for each full 100000 rows, at least one and at most as many as the processor
    // offers: 350000 rows take three where there are that many. hardware_concurrency() may return
    // 0, and the inner max keeps the range valid then.
    const std::size_t threads
        = std::clamp<std::size_t>(count / 100000, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::vector<std::size_t>> found(threads);
    {
        // The threads are joined when this block ends, so found is complete after it. Each thread
        // writes only to its own slice and just reads the rows and the index, so no lock is
        // needed.
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                // Ten rows on three threads give the slices 0 to 3, 3 to 6 and 6 to 10, each
                // without its upper end: no gap and no overlap.
                const std::size_t from = count * t / threads;
                const std::size_t to = count * (t + 1) / threads;
                for (std::size_t i = from; i < to; ++i)
                    if (!(all[i].flags & RowList::dirty) && matches(all[i]))
                        found[t].push_back(i);
            });
        }
    }
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < count; ++i)
        if ((all[i].flags & RowList::dirty) && matches(all[i]))
            moved.push_back(i);
    const auto before = [&](std::size_t a, std::size_t b) {
        return keyIndexBefore(index, index.current(all[a]), all[a].rowid, index.current(all[b]), all[b].rowid);
    };
    std::sort(moved.begin(), moved.end(), before);

    std::vector<std::int64_t> result;
    std::size_t total = moved.size();
    for (const auto& slice : found)
        total += slice.size();
    result.reserve(total);
    // The slices taken one after another are already in order, so the moved rows are slipped in on
    // the way: A and D in place and B moved give A, B, D.
    auto next = moved.begin();
    for (const auto& slice : found) {
        for (std::size_t i : slice) {
            for (; next != moved.end() && before(*next, i); ++next)
                result.push_back(all[*next].rowid);
            result.push_back(all[i].rowid);
        }
    }
    for (; next != moved.end(); ++next)
        result.push_back(all[*next].rowid);
    return result;
}

// Sorts posted rows into their places. If only this dataset has written since the open, that
// happens in memory; otherwise the order is read again. A pending edit is posted first, so that
// its row is placed as well.
void TableDataset::reread()
{
    checkBrowseMode();
    if (!snapshotIsCurrent()) {
        close();
        open();
        return;
    }
    reorderInMemory();
}

std::optional<QVariantList> QueryDataset::listedKey(std::int64_t rowid) const
{
    // A query dataset has no key fields of its own, so it borrows the key from the table dataset
    // that it searches. The addresses are compared: both must use the same table definition.
    if (m_searchSource && &m_searchSource->table() == &table())
        return m_searchSource->listedKey(rowid);
    return std::nullopt;
}

QueryDataset::QueryDataset(db::Connection& connection, const TableDef& table, QObject* parent)
    : Dataset(connection, table, {}, parent)
    , m_sql(QStringLiteral("select * from %1").arg(table.name.toLower()))
{ }

// Refused while open, because the rows listed then belong to the previous statement. The text
// itself is examined only by readOrder(), when the dataset opens.
void QueryDataset::setSql(const QString& sql)
{
    if (active())
        throw Error(QStringLiteral("数据集已打开，不能进行此操作"));
    m_sql = sql;
}

void QueryDataset::readOrder()
{
    // The rows are kept as rowids of the table the statement reads, so edits reach that table.
    static const QRegularExpression selectAll(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\b(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = selectAll.match(m_sql);
    if (!match.hasMatch() || match.captured(1).compare(table().name, Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("查询语句必须读取表 %1 的整行：%2").arg(table().name, m_sql));
    // A search of one column with one pattern: answered from the table's snapshot when it stands
    // for the table, else by the engine, in the same order either way.
    static const QRegularExpression search(
        QStringLiteral("^\\s+where\\s+([A-Za-z_]+)\\s+like\\s*'((?:[^']|'')*)'\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const db::Dialect& sql = connection().sql();
    // Matches a remainder such as where Name like 'abc%' and nothing after it. Any other condition
    // goes to the engine further down.
    if (const QRegularExpressionMatch like = search.match(match.captured(2)); like.hasMatch()) {
        const Field* column = findField(like.captured(1));
        if (!column)
            throw Error(QStringLiteral("表 %1 没有 %2 列").arg(table().name, like.captured(1)));
        QString pattern = like.captured(2);
        // A quote inside an SQL literal is written twice: 'O''Ring%' stands for the pattern
        // O'Ring%.
        pattern.replace(QStringLiteral("''"), QStringLiteral("'"));
        if (m_searchSource && &m_searchSource->table() == &table()) {
            // An empty result is an answer as well and ends the search; only a missing one leads
            // on to the engine.
            if (const auto found = m_searchSource->searchRows(column->fieldName(), pattern)) {
                addRows(*found);
                return;
            }
        }
        // The index columns are passed along so that the engine returns the rows in the order of
        // the index.
        QStringList keys;
        for (const QString& key : table().indexColumns.split(QLatin1Char(','), Qt::SkipEmptyParts))
            keys << key.trimmed();
        db::Statement query(connection(), sql.searchRowids(table().name, column->fieldName(), keys));
        query.bindText(1, pattern);
        while (query.step())
            addRow(query.int64(0));
        return;
    }
    db::Statement query(connection(), sql.selectRowids(table().name, match.captured(2)));
    while (query.step())
        addRow(query.int64(0));
}

} // namespace korvane::catalogue
