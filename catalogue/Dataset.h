#pragma once

#include "catalogue/Field.h"
#include "catalogue/KeyIndex.h"
#include "catalogue/RowList.h"
#include "catalogue/Schema.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QIODevice;

namespace korvane::db {
class Connection;
class Statement;
class Failure;
} // namespace korvane::db

namespace korvane::catalogue {

class IndexListing;

struct LocateOptions
{
    bool partialKey = false;
};

// A static cursor over rows of one table: the order is read once at open, the values of a row
// when they are asked for. Edits are written to the table when a row is posted.
class Dataset : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class BlobMode { Read, Write };

    ~Dataset() override;

    const TableDef& table() const { return m_table; }
    db::Connection& connection() { return m_connection; }

    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    void setActive(bool active);
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // 0-based position in the snapshot, as a grid addresses rows.
    void moveTo(int position);

    int recordCount() const { return active() ? int(m_rows.size()) : 0; }
    // The snapshot: the rows in order, and the keys a table dataset keeps of them.
    const RowList& rows() const { return m_rows; }
    const KeyIndex& keyIndex() const { return m_keyIndex; }
    int recNo() const; // 1-based; -1 while empty or inserting

    int fieldCount() const { return int(m_fields.size()); }
    Field& fields(int index);
    Field& fieldByName(const QString& name);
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
    bool snapshotIsCurrent();
    // For a command that deletes many rows: the first row leaves the snapshot as Delete would
    // take it, and its rowid is returned; deleteTaken() then deletes such rows from the table.
    // wholeTable: they are every row the table holds.
    std::int64_t takeFirst();
    void deleteTaken(std::vector<std::int64_t> rowids, bool wholeTable);
    bool modified() const { return m_modified; }
    // Posts a changed row and drops an unchanged one, as every move does.
    void checkBrowseMode();
    // Has bound controls write what they still hold into the row being edited.
    void updateRecord();

    std::unique_ptr<QIODevice> createBlobStream(Field& field, BlobMode mode);

    // Rows as a grid shows them: the snapshot plus, while inserting, the new row at its place.
    // A blob column's display value is the size of its content in bytes, null when it is null:
    // painting a row never reads a picture.
    int displayRowCount() const;
    int currentDisplayRow() const;
    QVariant displayValue(int displayRow, int field);
    void moveToDisplayRow(int displayRow);

    // Field access used by Field. Blob content is read from the table when it is asked for.
    QVariant currentValue(int field);
    qint64 currentContentSize(int field);
    void setCurrentValue(int field, const QVariant& value);

    // While disabled, bound controls are not told of each change; enabling them (or refreshing)
    // tells them once. Long commands use this so that controls follow at most once a frame.
    void disableControls();
    void enableControls();
    void refreshControls();

    // Every row the dataset lists, in its order, read straight from the table in one state of
    // it: neither the cache nor the current row is touched. A pending edit is ended first. Rows
    // other programs added or deleted since the snapshot was read are taken as the table now
    // has them; a listed row the table cannot give is damage (db::Failure, Corrupt).
    void forEachRow(const std::function<void(db::Statement& row)>& visit);
    // Within a read transaction of the dataset's connection: the rows the dataset lists as the
    // table holds them in that state. That is the snapshot while nobody changed the table since
    // it was read; else the order read again into fresh, the snapshot staying as it is.
    const RowList& rowsInThisState(RowList& fresh);

    // A row of the snapshot that the catalogue can no longer give (a page of its table is
    // damaged) reads as blank, so that the rows around it still show. The first such failure
    // since the open is kept here, and damageFound() tells of it once. A row that another
    // program deleted is no damage: it is gone from the table's index too.
    const db::Failure* damage() const { return m_damage.get(); }
    // The values of the table's index columns under which the snapshot listed a row; nothing
    // when this dataset keeps no such key of it.
    virtual std::optional<QVariantList> listedKey(std::int64_t rowid) const;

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
    Dataset(db::Connection& connection, const TableDef& table, QStringList keyFields, QObject* parent);

    // Fills the snapshot; a table dataset also records each row's key.
    virtual void readOrder() = 0;
    // Whether the order lists every row of the table, as a table dataset's does.
    virtual bool listsWholeTable() const { return false; }

    void addRow(std::int64_t rowid, const std::vector<std::string_view>& key, std::uint32_t nulls);
    void addRow(std::int64_t rowid);
    void addRows(const std::vector<std::int64_t>& rowids);
    // Puts the rows posted since the open where a new read of the order would put them.
    void reorderInMemory();
    const QStringList& keyFields() const { return m_keyFields; }
    // The columns as a SELECT reads them, each in the form the program stores.
    QString readableColumnList() const;
    QString byRowid() const; // "WHERE rowid = ?" in the engine's words

private:
    using Row = std::vector<QVariant>;

    enum Change : unsigned { LayoutChange = 1, RowChange = 2, StateChange = 4, CurrentChange = 8 };
    void announce(unsigned change, int displayRow = -1);

    void requireActive() const;
    void requireEditing() const;
    void enterBrowse();
    const Row& fetch(std::int64_t rowid);
    const RowList& readOrderAgain(RowList& fresh);
    // Whether a row that the table did not give is damage: the table's index still lists it.
    bool listedButMissing(std::int64_t rowid);
    db::Failure missingRowFailure() const;
    void noteDamage(const db::Failure& failure);
    void makeRoomInCache();
    void remember(std::int64_t rowid, const Row& row);
    // Empty when the table does not give the row.
    std::optional<Row> readWholeRow(std::int64_t rowid, Row& stored);
    QVariant readBlob(std::int64_t rowid, int field);
    QVariant normalised(std::size_t field, const QVariant& stored) const;
    Row forCache(const Row& row) const;
    void dropCached(std::int64_t rowid);
    // Where the current row is; a row found by its rowid is placed only when someone asks.
    std::optional<std::size_t> resolvedPosition() const;
    void setCurrent(std::optional<std::size_t> position);
    void showFirstRow(); // the first row current, and controls told that everything changed
    void forgetRow(std::size_t position);
    void startInsert(std::size_t displayPosition);
    void writeRow();
    void insertRow();
    void updateRow();
    KeyIndex::Record bufferKey();
    std::uint32_t bufferNulls() const;
    void noteWrite();
    struct LocatePlan
    {
        QString keyFields;
        QStringList names;
        std::vector<int> keyPosition; // where each name stands among the key fields, -1 if not one
        bool onKeys = false;
    };
    const LocatePlan& locatePlan(const QString& keyFields);
    std::optional<std::size_t> locateBySql(const QStringList& names, const QVariantList& values, LocateOptions options);

    db::Connection& m_connection;
    const TableDef& m_table;
    QStringList m_keyFields;
    std::vector<int> m_keyFieldIndex;
    std::vector<std::unique_ptr<Field>> m_fields;

    State m_state = State::Inactive;
    int m_controlsDisabled = 0;
    unsigned m_heldBack = 0;
    RowList m_rows;
    mutable std::optional<std::size_t> m_position; // unknown while m_pendingRowid names the current row
    mutable std::optional<std::int64_t> m_pendingRowid;
    bool m_eof = true;
    bool m_bof = true;

    Row m_buffer;
    Row m_original; // the edited row as the table held it when the edit began, for the post's check
    bool m_modified = false;
    std::size_t m_insertPosition = 0;
    bool m_lastInsertDropped = false;

    KeyIndex m_keyIndex;
    std::optional<LocatePlan> m_plan;

    std::unordered_map<std::int64_t, Row> m_cache;
    std::deque<std::int64_t> m_cacheOrder;
    std::int64_t m_dataVersion = 0;
    std::uint64_t m_writesAtOpen = 0;
    std::uint64_t m_ownWrites = 0;

    std::unique_ptr<db::Statement> m_fetch;
    std::unique_ptr<db::Statement> m_fetchWhole;
    std::vector<std::unique_ptr<db::Statement>> m_blobReads;
    std::unique_ptr<db::Statement> m_insert;
    std::unique_ptr<db::Statement> m_delete;
    std::unique_ptr<IndexListing> m_indexListing;
    std::unique_ptr<db::Failure> m_damage;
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

// A dataset over a whole table in the order of its index fields.
class TableDataset : public Dataset
{
    Q_OBJECT

public:
    // indexFieldNames gives the order; lookupFields the further columns Locate finds quickly.
    TableDataset(db::Connection& connection, const TableDef& table, const QString& indexFieldNames,
        const QStringList& lookupFields, QObject* parent = nullptr);

    const QString& indexFieldNames() const { return m_indexFieldNames; }

    // The rows whose key column matches a LIKE pattern, in the order the engine gives them for
    // "SELECT ... WHERE column LIKE pattern" over the key index; nothing when the snapshot
    // cannot stand for the table.
    std::optional<std::vector<std::int64_t>> searchRows(const QString& column, const QString& pattern);

    // Close and open: the table as it now is, first row current. Without changes by others since
    // the open, the snapshot is put in order in memory instead of read again.
    void reread();

protected:
    void readOrder() override;
    bool listsWholeTable() const override { return true; }

private:
    QString m_indexFieldNames;
};

// A dataset over the rows a statement returns. The statement reads a table ("select * from T ..."),
// so edits in it reach that table.
class QueryDataset : public Dataset
{
    Q_OBJECT

public:
    QueryDataset(db::Connection& connection, const TableDef& table, QObject* parent = nullptr);

    QString sql() const { return m_sql; }
    void setSql(const QString& sql); // the dataset must be closed

    // A search of the table's key columns may be answered from this table's snapshot.
    void setSearchSource(TableDataset* table) { m_searchSource = table; }

    // Keeps no keys of its own: the search source's, while it still lists the row.
    std::optional<QVariantList> listedKey(std::int64_t rowid) const override;

protected:
    void readOrder() override;

private:
    QString m_sql;
    QPointer<TableDataset> m_searchSource;
};

} // namespace korvane::catalogue
