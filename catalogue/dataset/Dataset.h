#pragma once

#include "catalogue/dataset/DamageReport.h"
#include "catalogue/dataset/Field.h"
#include "catalogue/dataset/KeyIndex.h"
#include "catalogue/dataset/Locator.h"
#include "catalogue/dataset/RowCache.h"
#include "catalogue/dataset/RowList.h"
#include "catalogue/dataset/RowOrder.h"
#include "catalogue/dataset/RowWriter.h"
#include "catalogue/db/Schema.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace korvane::db {
class Connection;
class Statement;
class Failure;
} // namespace korvane::db

namespace korvane::dataset {

// A static cursor over rows of one table: the order is read once at open, the values of a row
// when they are asked for. Edits are written to the table when a row is posted.
class Dataset : public QObject, public Field::Owner, public DamageReport::Owner
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    // A picture is stored through its field (Field::setValue, Field::loadFromStream), never
    // through a stream, so a stream only reads.
    enum class BlobMode { Read };

    ~Dataset() override;

    const db::TableDef& table() const { return m_table; }
    db::Connection& connection() { return m_connection; }

    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    void setActive(bool active);
    State state() const { return m_state; }
    bool isEditing() const override { return m_state == State::Edit || m_state == State::Insert; }

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // 0-based position in the snapshot, as a grid addresses rows.
    void moveTo(int position);

    int recordCount() const { return active() ? int(m_order.size()) : 0; }
    // The snapshot: the rows in order, and the keys a table dataset keeps of them.
    const RowList& rows() const { return m_order.rows(); }
    const KeyIndex& keyIndex() const { return m_order.keys(); }
    int recNo() const; // 1-based; -1 while empty or inserting

    int fieldCount() const { return int(m_fields.size()); }
    Field& fields(int index);
    Field& fieldByName(const QString& name) override;
    Field* findField(const QString& name);

    // keyFields: one name or several separated by ";". Without a match the current row stays.
    bool locate(const QString& keyFields, const QVariantList& values, LocateOptions options = {});
    // Builds now what a Locate on all the key fields needs, which it would otherwise build on first use.
    void prepareLocate();

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove(); // the platform's Delete
    // Whether the snapshot still shows the table as it is: no other program committed a change
    // since it was read, and no other dataset of this program wrote to the table.
    bool snapshotIsCurrent() override;
    // A row the snapshot lists is gone, though nothing said that the table changed: a writer the
    // engine's count of changes did not see (Connection::missingRowIsDamage). The snapshot no
    // longer stands for the table until it is read again.
    void noteUnseenChange() override { m_unseenChange = true; }
    // For a command that deletes many rows: the first row leaves the snapshot as Delete would
    // take it, and its rowid is returned; deleteTaken() then deletes such rows from the table.
    // wholeTable: they are every row the table holds. Rows another program's trigger keeps fail
    // it with db::Failure of kind Dropped, the others deleted.
    std::int64_t takeFirst();
    void deleteTaken(std::vector<std::int64_t> rowids, bool wholeTable);
    // Room in the order for rows appendWritten will add, taken before they come: growing a long
    // order holds it twice for a moment, better while little else is held.
    void reserveAppends(std::size_t rows) { m_order.reserve(rows); }
    // For a command that adds many rows with statements of its own: a row it wrote joins the end
    // of the snapshot, as a posted one does; value gives the new row's value of a field.
    void appendWritten(std::int64_t rowid, const std::function<QVariant(int field)>& value);
    bool modified() const { return m_modified; }
    // Posts a changed row and drops an unchanged one, as every move does.
    void checkBrowseMode();
    // Has bound controls write what they still hold into the row being edited.
    void updateRecord();

    // A stream over a copy of the field's content.
    std::unique_ptr<QIODevice> createBlobStream(Field& field, BlobMode mode);

    // Rows as a grid shows them: the snapshot plus, while inserting, the new row at its place.
    // A blob column's display value is the size of its content in bytes, null when it is null:
    // painting a row never reads a picture.
    int displayRowCount() const;
    int currentDisplayRow() const;
    QVariant displayValue(int displayRow, int field);
    void moveToDisplayRow(int displayRow);

    // While disabled, bound controls are not told of each change; enabling them (or refreshing)
    // tells them once. Long commands use this so that controls follow at most once a frame.
    void disableControls();
    void enableControls();
    void refreshControls();

    // Every row the dataset lists, in its order, read straight from the table in one state of
    // it: neither the cache nor the current row is touched. A pending edit is ended first. Rows
    // other programs added or deleted since the snapshot was read are taken as the table now
    // has them; a listed row the table cannot give is damage (db::Failure, Corrupt) where the
    // engine's missing rows are (Connection::missingRowIsDamage), else it is passed over as a row
    // that another program deleted.
    void forEachRow(const std::function<void(db::Statement& row)>& visit);
    // The same, with the entry that lists each row.
    void forEachListedRow(const std::function<void(db::Statement& row, const RowEntry& listed)>& visit);
    // Within a read transaction of the dataset's connection: the rows the dataset lists as the
    // table holds them in that state. That is the snapshot while nobody changed the table since
    // it was read; else the order read again into fresh, the snapshot staying as it is. A
    // snapshot of the whole table that counts other rows than the table is damage, or where the
    // engine's missing rows are no damage, read again too.
    const RowList& rowsInThisState(RowList& fresh);

    // A row of the snapshot that the catalogue can no longer give (a page of its table is
    // damaged) reads as blank, so that the rows around it still show. The first such failure
    // since the open is kept here, and damageFound() tells of it once (DamageReport).
    const db::Failure* damage() const { return m_damage.failure(); }
    // The values of the table's index columns under which the snapshot listed a row; nothing
    // when this dataset keeps no such key of it.
    std::optional<QVariantList> listedKey(std::int64_t rowid) const override;

signals:
    void aboutToPost(); // bound controls write what they still hold before a row is posted
    void layoutChanged(); // rows came, went or were re-read
    void rowChanged(int displayRow);
    void currentChanged();
    void stateChanged();
    // The damaged-catalogue message, which names the catalogue; emitted from wherever the row
    // was read (a grid's painting among them), so a receiver that shows it queues it.
    void damageFound(const QString& message);

protected:
    Dataset(db::Connection& connection, const db::TableDef& table, QStringList keyFields, QObject* parent);

    // Fills an order as the dataset reads it; a table dataset also records each row's key.
    virtual void readOrder(RowOrder& into) = 0;
    // Whether the order lists every row of the table, as a table dataset's does.
    virtual bool listsWholeTable() const { return false; }
    const QStringList& keyFields() const { return m_keyFields; }
    // Puts the rows posted since the open where a new read of the order would put them.
    void reorderInMemory();

private:
    // Only a field reads and writes the current row's values, through these.
    QVariant currentValue(int field) override;
    qint64 currentContentSize(int field) override;
    void setCurrentValue(int field, const QVariant& value) override;
    // What the damage report tells of, as damageFound().
    void tellDamage(const QString& message) override { emit damageFound(message); }

    using Row = std::vector<QVariant>;

    enum Change : unsigned { LayoutChange = 1, RowChange = 2, StateChange = 4, CurrentChange = 8 };
    void announce(unsigned change, int displayRow = -1);

    void requireActive() const;
    void requireEditing() const;
    // Where the current row is; a row found by its rowid is placed only when someone asks.
    std::optional<std::size_t> resolvedPosition() const;
    void setCurrent(std::optional<std::size_t> position);
    void showFirstRow(); // the first row current, and controls told that everything changed
    void forgetRow(std::size_t position);
    void startInsert(std::size_t displayPosition);
    void writeRow();
    void insertRow();
    void updateRow();
    std::vector<QString> bufferKey() const; // empty when the dataset keeps no keys
    std::uint32_t bufferNulls() const;
    void noteWrite();

    db::Connection& m_connection;
    const db::TableDef& m_table;
    QStringList m_keyFields;
    std::vector<int> m_keyFieldIndex;
    std::vector<std::unique_ptr<Field>> m_fields;

    State m_state = State::Inactive;
    int m_controlsDisabled = 0;
    unsigned m_heldBack = 0;
    RowOrder m_order;
    mutable std::optional<std::size_t> m_position; // unknown while m_pendingRowid names the current row
    mutable std::optional<std::int64_t> m_pendingRowid;
    bool m_eof = true;
    bool m_bof = true;

    Row m_buffer;
    Row m_original; // the edited row as the table held it when the edit began, for the post's check
    bool m_modified = false;
    std::size_t m_insertPosition = 0;
    bool m_lastInsertDropped = false;

    std::int64_t m_dataVersion = 0;
    bool m_unseenChange = false;
    std::uint64_t m_writesAtOpen = 0;
    std::uint64_t m_ownWrites = 0;

    DamageReport m_damage;
    RowCache m_cache;
    RowWriter m_writer;
    Locator m_locator;
};

class ControlsDisabled
{
public:
    explicit ControlsDisabled(Dataset& dataset)
        : m_dataset(dataset)
    {
        m_dataset.disableControls();
    }
    ~ControlsDisabled()
    {
        // Controls that fail to reload now reload at their next refresh; a destructor must not throw.
        try {
            m_dataset.enableControls();
        } catch (...) { }
    }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Dataset& m_dataset;
};

} // namespace korvane::dataset
