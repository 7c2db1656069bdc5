/*
 * Presents a table as an ordered list of rowids with a current row, and lets that row be edited
 * through a buffer. m_order says which rows there are and in what order, m_cache supplies their
 * values, and m_writer carries changes to the table. Each successful change updates the order and
 * the cache in place, so the table need not be read again. Moving, closing or starting another
 * insert first goes through checkBrowseMode, which posts or drops a pending edit. Changes reach
 * the controls through announce, which holds them back while controls are disabled.
 */
#include "catalogue/dataset/Dataset.h"

#include "catalogue/dataset/ListedRows.h"
#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/Database.h"
#include "core/Error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace korvane::dataset {

namespace {

// The platform's refusal of a post or a delete whose row another program changed or deleted.
QString rowNotLocated()
{
    return QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
}

} // namespace

Dataset::Dataset(db::Connection& connection, const db::TableDef& table, QStringList keyFields, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_table(table)
    , m_keyFields(std::move(keyFields))
    , m_order(int(m_keyFields.size()))
    , m_damage(*this, connection, table, m_keyFields)
    , m_cache(connection, table, m_damage)
    , m_writer(connection, table)
    , m_locator(*this, connection, table, m_keyFields)
{
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(*this, int(i), table.fields[i]));
    // Keys are kept as field indexes in the order of m_keyFields; that position is the k by which
    // the null flags refer to a key.
    for (const QString& name : m_keyFields) {
        Field* field = findField(name);
        if (!field)
            throw Error(QCoreApplication::translate("korvane::dataset", "表 %1 没有 %2 列").arg(table.name, name));
        m_keyFieldIndex.push_back(field->index());
    }
}

Dataset::~Dataset() = default;

// ---- controls ----

void Dataset::announce(unsigned change, int displayRow)
{
    // Only the kinds of change are kept, not the display row, which is why refreshControls has
    // everything reloaded.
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

void Dataset::enableControls()
{
    // Calls nest: after two disableControls only the second enableControls refreshes. One call too
    // many is ignored, as the count does not go below zero.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0)
        refreshControls();
}

void Dataset::refreshControls()
{
    // Emptied before the signals go out, so a change held back by a slot that disables the
    // controls again is not lost.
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
    if (active())
        return;
    m_order.clear();
    m_damage.clear();
    m_cache.open();
    try {
        // The order and the version it belongs to come from one state of the file.
        db::ConsistentRead snapshot(m_connection);
        // These marks are taken in the same transaction as the order; snapshotIsCurrent later
        // compares against them. Taken outside it, a write in between could belong to the marks
        // but not to the order.
        m_dataVersion = m_connection.dataVersion();
        m_unseenChange = false;
        m_writesAtOpen = m_connection.writeCount(m_table.name);
        m_ownWrites = 0;
        readOrder(m_order);
        snapshot.commit();
    } catch (...) {
        // The state has not been set to Browse yet, so after a failed read the dataset is simply
        // still closed.
        m_order.clear();
        m_cache.close();
        throw;
    }
    m_state = State::Browse;
    m_modified = false;
    showFirstRow();
}

void Dataset::showFirstRow()
{
    m_pendingRowid.reset();
    m_position = m_order.empty() ? std::nullopt : std::optional<std::size_t>(0);
    // An empty dataset is at its end and its beginning at once.
    m_eof = m_order.empty();
    m_bof = true;
    announce(LayoutChange);
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::close()
{
    if (!active())
        return;
    // Comes before anything is torn down: if posting the pending row throws, the dataset stays
    // open with the edit intact.
    checkBrowseMode();
    m_state = State::Inactive;
    m_order.clear();
    m_cache.close();
    m_writer.close();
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

void Dataset::noteWrite()
{
    // Counted both for the connection and for this dataset, so that snapshotIsCurrent can take its
    // own writes out of the total.
    m_connection.noteWrite(m_table.name);
    ++m_ownWrites;
}

bool Dataset::snapshotIsCurrent()
{
    // With 10 writes to the table at the open and 2 of its own since, a count of 12 is current; 13
    // means that something else on this connection wrote to it.
    return active() && !m_unseenChange && m_connection.writeCount(m_table.name) == m_writesAtOpen + m_ownWrites
           && m_connection.dataVersion() == m_dataVersion;
}

void Dataset::requireActive() const
{
    if (!active())
        throw Error(QCoreApplication::translate("korvane::dataset", "数据集未打开，不能进行此操作"));
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
}

// ---- position ----

std::optional<std::size_t> Dataset::resolvedPosition() const
{
    // A locate may leave only a rowid. Its place is searched for the first time somebody needs it
    // and then kept; a rowid no longer in the order falls back to the first row.
    if (m_pendingRowid) {
        m_position = m_order.find(*m_pendingRowid);
        m_pendingRowid.reset();
        if (!m_position && !m_order.empty())
            m_position = 0;
    }
    return m_position;
}

void Dataset::setCurrent(std::optional<std::size_t> position)
{
    // A rowid left pending would override the new position at the next resolvedPosition.
    m_pendingRowid.reset();
    m_position = position;
    announce(CurrentChange);
}

int Dataset::recNo() const
{
    // A row being inserted has no number yet. Otherwise numbers start at 1, with -1 for none.
    if (!active() || m_state == State::Insert || m_order.empty())
        return -1;
    const auto position = resolvedPosition();
    return position ? int(*position) + 1 : -1;
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    m_eof = m_order.empty();
    m_bof = true;
    setCurrent(m_order.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_order.empty();
    setCurrent(m_order.empty() ? std::nullopt : std::optional<std::size_t>(m_order.size() - 1));
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    const auto position = resolvedPosition();
    // On the last row the position stays and only the end flag is set; a further call announces
    // nothing. A loop that runs until the end therefore still sees the last row.
    if (!position || *position + 1 >= m_order.size()) {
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
    // Also guards the clamp below, whose upper bound would be -1 for an empty order.
    if (m_order.empty())
        return;
    const std::size_t target = std::size_t(std::clamp(position, 0, int(m_order.size()) - 1));
    m_eof = m_bof = false;
    setCurrent(target);
}

int Dataset::displayRowCount() const
{
    if (!active())
        return 0;
    // The row being inserted takes a display row of its own before it has a place in the order.
    return int(m_order.size()) + (m_state == State::Insert ? 1 : 0);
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
    // With a new row at 2, display rows 0 and 1 are the listed ones, 2 comes from the buffer, and
    // 3 shows listed row 2.
    if (m_state == State::Insert) {
        if (row == m_insertPosition)
            return m_cache.forCache(m_buffer)[std::size_t(field)];
        if (row > m_insertPosition)
            --row;
    } else if (m_state == State::Edit && int(row) == currentDisplayRow()) {
        return m_cache.forCache(m_buffer)[std::size_t(field)];
    }
    if (row >= m_order.size())
        return {};
    return m_cache.fetch(m_order[row].rowid)[std::size_t(field)];
}

void Dataset::moveToDisplayRow(int displayRow)
{
    requireActive();
    // Choosing the row that is already current must not post its edit, so this comes before
    // checkBrowseMode.
    if (displayRow < 0 || displayRow == currentDisplayRow())
        return;
    // Both are read now, since checkBrowseMode may leave the insert state.
    const bool wasInserting = m_state == State::Insert;
    const std::size_t insertPosition = m_insertPosition;
    checkBrowseMode();
    // A dropped new row no longer takes a place in the grid.
    int target = displayRow;
    // With a new row at 2, display row 5 becomes 4 once that row is dropped. If it was posted
    // instead, it keeps its place and 5 still holds.
    if (wasInserting && m_lastInsertDropped && std::size_t(displayRow) > insertPosition)
        --target;
    moveTo(target);
}

// ---- fields ----

Field& Dataset::fields(int index)
{
    if (index < 0 || index >= fieldCount())
        throw Error(QCoreApplication::translate("korvane::dataset", "列号 %1 超出范围").arg(index));
    return *m_fields[std::size_t(index)];
}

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
    throw Error(QCoreApplication::translate("korvane::dataset", "%1：找不到列“%2”").arg(objectName(), name));
}

std::optional<QVariantList> Dataset::listedKey(std::int64_t rowid) const
{
    return m_damage.listedKey(m_order, rowid);
}

QVariant Dataset::currentValue(int field)
{
    if (!active())
        return {};
    // While editing, the buffer is the truth: neither the table nor the cache knows of the changes
    // yet.
    if (isEditing())
        return m_buffer[std::size_t(field)];
    const auto position = resolvedPosition();
    if (!position)
        return {};
    const std::int64_t rowid = m_order[*position].rowid;
    // For a blob column the cache holds a size, not the content, so the content is read separately
    // and only when the value is not null.
    if (m_fields[std::size_t(field)]->kind() == db::FieldKind::Blob)
        return m_cache.fetch(rowid)[std::size_t(field)].isNull() ? QVariant() : m_cache.readBlob(rowid, field);
    return m_cache.fetch(rowid)[std::size_t(field)];
}

qint64 Dataset::currentContentSize(int field)
{
    if (!active())
        return 0;
    if (isEditing()) {
        const QVariant& value = m_buffer[std::size_t(field)];
        // Counts bytes for a byte array, and UTF-16 units of the text for anything else.
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray().size() : value.toString().size();
    }
    const auto position = resolvedPosition();
    if (!position)
        return 0;
    const QVariant value = m_cache.fetch(m_order[*position].rowid)[std::size_t(field)];
    if (m_fields[std::size_t(field)]->kind() == db::FieldKind::Blob)
        return value.toLongLong();
    return value.toString().size();
}

void Dataset::setCurrentValue(int field, const QVariant& value)
{
    requireEditing();
    // Checked before the buffer is touched: if the field refuses the value by throwing, the old
    // value and m_modified stay as they were.
    QVariant checked = m_fields[std::size_t(field)]->checkedValue(value);
    m_buffer[std::size_t(field)] = std::move(checked);
    m_modified = true;
    announce(RowChange, currentDisplayRow());
}

std::unique_ptr<QIODevice> Dataset::createBlobStream(Field& field, BlobMode)
{
    auto buffer = std::make_unique<QBuffer>();
    // The buffer has its own hold on the bytes, so the stream stays readable after the dataset
    // moves on. It is read-only whatever mode was asked for.
    buffer->setData(field.asBytes());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// ---- editing ----

void Dataset::startInsert(std::size_t displayPosition)
{
    checkBrowseMode();
    m_buffer.assign(m_fields.size(), QVariant());
    m_original.clear();
    m_modified = false;
    // Kept within the order, so that the row can be put in at this very place when it is posted.
    m_insertPosition = std::min(displayPosition, m_order.size());
    m_state = State::Insert;
    announce(LayoutChange);
    announce(StateChange);
    announce(CurrentChange);
}

void Dataset::append()
{
    requireActive();
    // Must come before the size is taken, as posting a pending new row makes the order longer:
    // with 3 rows and one pending, the next goes to 4.
    checkBrowseMode();
    startInsert(m_order.size());
    m_eof = true;
}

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
    // With no row to edit, an edit becomes an insert.
    if (!position) {
        insert();
        return;
    }
    const std::int64_t rowid = m_order[*position].rowid;
    // Reads the row anew, not from the cache, whose blob columns lack their content. m_original
    // receives the values that the later update is given along with the buffer.
    if (auto whole = m_writer.readWhole(rowid, m_original)) {
        m_buffer = std::move(*whole);
        m_cache.remember(rowid, m_buffer);
    } else {
        // Returns only when the missing row is not damage.
        m_damage.throwIfListed(rowid);
        // Gone since it was read: the edit starts from what was shown, and its post is refused
        // as a post of a row that another program changed.
        m_buffer = m_cache.fetch(rowid);
        // The cache gives sizes for these columns, and a size must not be taken for content.
        for (std::size_t i = 0; i < m_buffer.size(); ++i)
            if (m_fields[i]->kind() == db::FieldKind::Blob)
                m_buffer[i] = QVariant();
        m_original = m_buffer;
    }
    m_modified = false;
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
    // Lets moveToDisplayRow tell a dropped new row from a posted one, which changes how display
    // rows count.
    m_lastInsertDropped = inserting;
    if (inserting) {
        if (!m_order.empty() && !resolvedPosition())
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
    // Controls hand over their unfinished text here, which may set m_modified. Asked earlier, the
    // test below would drop a row whose only change was still in a control.
    updateRecord();
    // An untouched new row is dropped and not written as a row of nulls; post(), by contrast,
    // writes it when asked to.
    if (m_modified)
        writeRow();
    else
        cancel();
}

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
    // Either call leaves the editing state only after its write succeeded. If one throws, the
    // buffer, the original values and the state remain, so the user can correct the row or cancel.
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

std::uint32_t Dataset::bufferNulls() const
{
    std::uint32_t nulls = 0;
    // The key texts turn null into an empty string, so these flags are what tells the two apart.
    // Each null key adds its own flag to the result.
    for (std::size_t k = 0; k < m_keyFieldIndex.size(); ++k)
        if (m_buffer[std::size_t(m_keyFieldIndex[k])].isNull())
            nulls |= RowList::nullKey(int(k));
    return nulls;
}

std::vector<QString> Dataset::bufferKey() const
{
    std::vector<QString> parts;
    for (int index : m_keyFieldIndex)
        parts.push_back(m_buffer[std::size_t(index)].toString());
    return parts;
}

void Dataset::insertRow()
{
    const std::int64_t rowid = m_writer.insert(m_buffer);
    noteWrite();
    const std::size_t position = m_insertPosition;
    // The new row stays where the user saw it, not where its key would sort.
    m_order.insertPosted(position, rowid, bufferKey(), bufferNulls());
    m_cache.remember(rowid, m_buffer);
    m_state = State::Browse;
    m_lastInsertDropped = false;
    m_position = position;
    m_pendingRowid.reset();
    announce(LayoutChange);
}

// For a row the caller has already written: it is only counted and listed here. The current row
// does not move, and the values are asked for by field index, for the key fields alone.
void Dataset::appendWritten(std::int64_t rowid, const std::function<QVariant(int field)>& value)
{
    requireActive();
    checkBrowseMode();
    std::vector<QString> key;
    std::uint32_t nulls = 0;
    for (std::size_t k = 0; k < m_keyFieldIndex.size(); ++k) {
        const QVariant part = value(m_keyFieldIndex[k]);
        if (part.isNull())
            nulls |= RowList::nullKey(int(k));
        key.push_back(part.toString());
    }
    noteWrite();
    m_order.insertPosted(m_order.size(), rowid, key, nulls);
    announce(LayoutChange);
}

void Dataset::updateRow()
{
    // There is a position: edit() enters this state only with a current row and turns to an insert
    // otherwise.
    const std::size_t position = *resolvedPosition();
    const std::int64_t rowid = m_order[position].rowid;
    const RowWriter::Outcome outcome = m_writer.update(rowid, m_buffer, m_original);
    // An unchanged row is not counted as a write, and its key in the order stands.
    if (outcome != RowWriter::Outcome::Unchanged) {
        noteWrite();
        if (outcome == RowWriter::Outcome::RowGone)
            throw Error(rowNotLocated());
        // Changes the key where the row stands; the row does not move under the user even if it
        // would now sort elsewhere.
        m_order.keyPosted(position, bufferKey(), bufferNulls());
    }
    m_cache.remember(rowid, m_buffer);
    m_state = State::Browse;
    announce(RowChange, int(position));
}

void Dataset::remove()
{
    requireActive();
    // A new row is not in the table yet, so deleting it only means giving it up.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // The changes are given up, not posted: writing a row just to delete it would be wasted, and a
    // refused post would stop the deletion.
    if (m_state == State::Edit)
        cancel();
    const auto position = resolvedPosition();
    if (!position || m_order.empty())
        throw Error(QCoreApplication::translate("korvane::dataset", "数据集是空的，不能进行此操作"));
    const std::int64_t rowid = m_order[*position].rowid;
    // The row as this dataset last read it, as the grid shows it: that is what the user deletes.
    const Row shown = m_cache.fetch(rowid);
    const bool removed = m_writer.remove(rowid, shown);
    noteWrite();
    if (!removed) {
        // The row stays, shown as the table now holds it: what the other program wrote is seen
        // before the row is deleted.
        const bool there = m_cache.readAgain(rowid);
        announce(RowChange, int(*position));
        if (!there)
            m_damage.throwIfListed(rowid);
        throw Error(rowNotLocated());
    }
    forgetRow(*position);
}

void Dataset::forgetRow(std::size_t position)
{
    // Before the erase, since the rowid is read from the entry that goes.
    m_cache.drop(m_order[position].rowid);
    m_order.erase(position);
    if (m_order.empty()) {
        m_position.reset();
        m_eof = m_bof = true;
    } else if (position >= m_order.size()) {
        // Of 5 rows, removing the one at 4 makes 3 current. In the middle the position keeps its
        // number and now means the row that followed. Callers make the removed row current first,
        // which this relies on.
        m_position = m_order.size() - 1;
        m_eof = true;
    }
    announce(LayoutChange);
    announce(CurrentChange);
}

// Takes the row out of the list only; the table keeps it until deleteTaken is called with the
// collected rowids.
std::int64_t Dataset::takeFirst()
{
    requireActive();
    checkBrowseMode();
    if (m_order.empty())
        throw Error(QCoreApplication::translate("korvane::dataset", "数据集是空的，不能进行此操作"));
    const std::int64_t rowid = m_order[0].rowid;
    // A rowid left by a locate would otherwise be resolved later and move the position away from
    // the front.
    m_pendingRowid.reset();
    m_position = 0;
    forgetRow(0);
    return rowid;
}

void Dataset::deleteTaken(std::vector<std::int64_t> rowids, bool wholeTable)
{
    try {
        m_writer.removeAll(std::move(rowids), wholeTable);
    } catch (const std::exception& error) {
        // Rows another program's trigger kept: the others went all the same.
        if (db::isDropped(error))
            noteWrite();
        throw;
    }
    // Any other failure leaves the count alone, as it passes the handler above without being
    // noted.
    noteWrite();
}

void Dataset::reorderInMemory()
{
    // Works on the rows already listed, without reading the table; the position then goes to the
    // first row, as the old one may now mean another.
    m_order.reorder();
    showFirstRow();
}

// ---- reading rows for commands ----

const RowList& Dataset::rowsInThisState(RowList& fresh)
{
    // Gives the dataset's own list while it is current, and one read into fresh otherwise. The
    // caller must keep fresh alive as long as it uses the result, and must hold the read
    // transaction that both belong to.
    requireActive();
    const RowList* rows = &m_order.rows();
    const auto readAgain = [&] {
        // A separate order, so that the dataset's own list, and with it the position on screen,
        // stays as it is.
        RowOrder again(int(m_keyFields.size()));
        readOrder(again);
        fresh = again.takeRows();
        rows = &fresh;
    };
    if (!snapshotIsCurrent())
        readAgain();
    // The order comes from an index: one that lists fewer or more rows than the table holds is
    // damaged, and so is the table whose rows it lists only in part.
    if (listsWholeTable()) {
        db::Statement count(m_connection, m_connection.sql().countRows(m_table.name));
        if (count.step() && count.int64(0) != std::int64_t(rows->size())) {
            // Suppose the table has 100 rows and the list 98. That is damage if the engine's
            // missing rows are damage or the list was read just now; otherwise the list is taken
            // to be out of date and is read again.
            if (m_connection.missingRowIsDamage() || rows == &fresh)
                throw db::damageFound(m_connection,
                    QCoreApplication::translate("korvane::dataset", "表 %1 有 %2 行，它的索引却列出 %3 行")
                        .arg(m_table.name)
                        .arg(count.int64(0))
                        .arg(rows->size()));
            noteUnseenChange();
            readAgain();
        }
    }
    return *rows;
}

void Dataset::forEachRow(const std::function<void(db::Statement& row)>& visit)
{
    forEachListedRow([&](db::Statement& row, const RowEntry&) { visit(row); });
}

void Dataset::forEachListedRow(const std::function<void(db::Statement& row, const RowEntry& listed)>& visit)
{
    requireActive();
    checkBrowseMode();
    // One read transaction: the rows come from one state of the file, and the file lock is
    // taken once rather than once a row. The rows listed in it must all be there.
    db::ConsistentRead snapshot(m_connection);
    RowList fresh;
    const RowList& rows = rowsInThisState(fresh);
    if (readListedRows(
            m_connection, m_table, rows, [&](db::Statement& row, std::size_t listed) { visit(row, rows[listed]); })
        > 0)
        noteUnseenChange();
    snapshot.commit();
}

// ---- locate ----

bool Dataset::locate(const QString& keyFields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    checkBrowseMode();
    const auto found = m_locator.find(m_order, keyFields, values, options);
    if (!found)
        return false;
    m_eof = m_bof = false;
    if (found->position) {
        setCurrent(*found->position);
    } else {
        // Only the rowid is known so far; resolvedPosition finds its place when somebody asks, so
        // a locate whose position nobody needs does not pay for the search.
        m_position.reset();
        m_pendingRowid = found->rowid;
        announce(CurrentChange);
    }
    return true;
}

void Dataset::prepareLocate()
{
    // Unlike locate, this does not call checkBrowseMode, so preparing leaves a pending edit
    // untouched.
    requireActive();
    m_order.keys().prepareHash(m_order.rows());
}

} // namespace korvane::dataset
