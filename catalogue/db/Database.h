#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The engine a catalogue lives in, as the dataset layer and the commands see it: connections,
// statements, transactions, failures, and the few pieces of SQL that differ between engines.
namespace korvane::db {

struct TableDef;
struct FieldDef;

// What went wrong in the engine, as far as a user's next step depends on it. Dropped: the engine
// left a change undone without a word, as a trigger another program put on a table may make it.
enum class FailureKind { Busy, Full, Corrupt, ReadOnly, CannotOpen, InputOutput, Lost, Rule, Dropped, Other };

// The one wording of the engine's failures that users see: which catalogue, what happened, and
// the engine's own text as the reason.
QString failureMessage(FailureKind kind, const QString& where, const QString& engineText);

// An engine failure; kind() lets commands tell a busy catalogue from a damaged one.
class Failure : public Error
{
public:
    Failure(FailureKind kind, const QString& message, const QString& engineText)
        : Error(message)
        , m_kind(kind)
        , m_engineText(engineText)
    { }
    FailureKind kind() const { return m_kind; }
    const QString& engineText() const { return m_engineText; }

private:
    FailureKind m_kind;
    QString m_engineText;
};

bool isDamage(const std::exception& error);
// Another program held the catalogue for the whole of the one wait.
bool isBusy(const std::exception& error);
// The engine did not make a change it was asked for and said nothing of it.
bool isDropped(const std::exception& error);

// A text value given as its UTF-8 bytes, which statements and streams take as they are: a long
// text reaches the engine without a copy in another form. The bytes stay where they are until the
// statement that took them is reset, or the stream has been given the row.
struct Utf8Text
{
    QByteArray bytes; // often QByteArray::fromRawData over bytes another owner keeps
};

// One prepared statement of an engine; Statement is the handle the rest of the program holds.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual void bindInt64(int index, std::int64_t value) = 0; // 1-based
    virtual void bindText(int index, const QString& text) = 0;
    // Valid UTF-8 that stays where it is until the statement is reset.
    virtual void bindUtf8(int index, QByteArrayView utf8) = 0;
    virtual void bindBlob(int index, const QByteArray& bytes) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    // Runs an INSERT made by Dialect::insert and gives the new row's rowid; none when the engine
    // added no row (another program's trigger dropped it).
    virtual std::optional<std::int64_t> insert() = 0;
    virtual int columnCount() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t int64(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QByteArray blob(int column) const = 0;
    // The raw UTF-8 bytes of a text column, valid until the next step.
    virtual const char* utf8(int column, int* length) const = 0;
    // A null QVariant, QByteArray for binary, qlonglong for integers, else QString.
    virtual QVariant value(int column) const = 0;
    // Whether value() gives a QByteArray, asked before utf8() (which may convert the value).
    virtual bool holdsBytes(int column) const { return value(column).typeId() == QMetaType::QByteArray; }
    // Whether value() gives a QString, asked the same way: utf8() then gives the text as it is.
    virtual bool holdsText(int column) const { return value(column).typeId() == QMetaType::QString; }
};

class Connection;
class RowsToAdd;
class RowsToMerge;
class TableStream;
class WriteBatch;

// ---- Changes other programs commit, seen as they happen ----

// What Connection::watchChanges() gives: the catalogue is watched while it lives. It goes before
// the connection that gave it.
class ChangeWatch
{
public:
    virtual ~ChangeWatch() = default;
};

// A prepared statement, reset for reuse between executions. Statements are written with ? for
// their parameters, whatever the engine.
class Statement
{
public:
    explicit Statement(std::unique_ptr<Cursor> cursor)
        : m_cursor(std::move(cursor))
    { }
    Statement(Connection& connection, const QString& sql);

    void bind(int index, const QVariant& value); // a null QVariant binds NULL; Utf8Text as bindUtf8
    void bindInt64(int index, std::int64_t value) { m_cursor->bindInt64(index, value); }
    void bindText(int index, const QString& text) { m_cursor->bindText(index, text); }
    void bindUtf8(int index, QByteArrayView utf8) { m_cursor->bindUtf8(index, utf8); }
    void bindBlob(int index, const QByteArray& bytes) { m_cursor->bindBlob(index, bytes); }
    void bindNull(int index) { m_cursor->bindNull(index); }

    bool step() { return m_cursor->step(); } // true while a row is there
    void run(); // step to the end, for statements without rows
    void reset() { m_cursor->reset(); }
    std::optional<std::int64_t> insert() { return m_cursor->insert(); }

    int columnCount() const { return m_cursor->columnCount(); }
    bool isNull(int column) const { return m_cursor->isNull(column); }
    std::int64_t int64(int column) const { return m_cursor->int64(column); }
    QString text(int column) const { return m_cursor->text(column); }
    QByteArray blob(int column) const { return m_cursor->blob(column); }
    const char* utf8(int column, int* length) const { return m_cursor->utf8(column, length); }
    QVariant value(int column) const { return m_cursor->value(column); }
    bool holdsBytes(int column) const { return m_cursor->holdsBytes(column); }
    bool holdsText(int column) const { return m_cursor->holdsText(column); }

private:
    std::unique_ptr<Cursor> m_cursor;
};

// The SQL that is not the same on every engine. Column and table names are given as they are
// in the schema; what comes back is a piece of a statement.
class Dialect
{
public:
    virtual ~Dialect() = default;
    // The column that identifies a row of a table for as long as it lives.
    virtual QString rowid() const = 0;
    // An expression compared and ordered byte by byte, whatever the column's collation.
    virtual QString bytewise(const QString& expression) const = 0;
    // An ORDER BY term for an expression: byte by byte, and nulls first, as SQLite orders them.
    virtual QString ascending(const QString& expression) const = 0;
    // The column still holds the value bound here (null included), compared byte by byte.
    virtual QString unchanged(const FieldDef& field) const = 0;
    // The length in bytes of a blob column's content, null for null.
    virtual QString contentLength(const QString& column) const = 0;
    // The column still reads as the value bound here, in the form a row is read to be shown: its
    // text as the program holds it, compared byte by byte, or for a blob column the length that
    // contentLength() gives; null included.
    virtual QString stillReads(const FieldDef& field) const = 0;
    // How a column is selected so that its value reads as the program stores it.
    virtual QString readable(const FieldDef& field) const = 0;
    // An INSERT of the given columns, one ? each, that Statement::insert runs.
    virtual QString insert(const QString& table, const QStringList& columns) const = 0;
    // A condition: the expression (a column, or one made of a column) matches the LIKE pattern
    // bound as its one parameter, as SQLite's LIKE matches (ASCII letters without case, % and _,
    // no escape), a value stored as a blob taken as its text.
    virtual QString like(const QString& expression) const = 0;
    // The same for an expression known to hold no value stored as a blob.
    virtual QString likeText(const QString& expression) const { return like(expression); }
    // A query that gives a row when the column holds a value stored as a blob; empty when the
    // engine's columns of text hold only text.
    virtual QString blobInColumn(const QString&, const QString&) const { return {}; }
    // The number of rows of a table, counted in the table itself rather than in an index of it.
    virtual QString countRows(const QString& table) const = 0;
    // The given columns of the rows whose rowids are bound as one list ("{1,2,3}"), in the list's
    // order; empty when reading a row at a time costs the engine no more.
    virtual QString selectInOrder(const QString& table, const QString& columns) const = 0;

    // What both engines build alike from the pieces above.
    static QString parameters(qsizetype count); // "?, ?, ?"
    QString keyOrder(const QStringList& keys) const; // the keys in ascending order, then the rowid
};

// One open connection to a catalogue's engine; closed when the object goes.
class Connection
{
public:
    enum class Mode { OpenExisting, Create, ReadOnly };
    enum class TransactionKind { Read, Write, WriteAlone };

    Connection() = default;
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Statement prepare(const QString& sql) = 0;
    // A statement whose rows are read as the engine gives them, none held beyond the current
    // one, for reading many rows once.
    virtual Statement prepareStreamed(const QString& sql) = 0;
    // A statement without parameters whose rows are read once, first to last, the fastest way the
    // engine sends many rows; its values read as any statement's.
    virtual Statement prepareBulkRead(const QString& sql) = 0;
    virtual void execute(const QString& sql) = 0;
    // Runs a statement without reporting a failure, for clean-up paths; true when it worked.
    virtual bool executeQuietly(const char* sql) noexcept = 0;
    void execute(const char* sql) { execute(QString::fromUtf8(sql)); }

    virtual int changes() const = 0; // rows the last statement changed
    virtual bool inTransaction() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual void setBusyTimeout(int milliseconds) = 0;
    virtual int busyTimeout() const = 0;
    // For messages: "目录文件 /path" or the server and database; never a password.
    virtual QString where() const = 0;
    // The file or the URI the connection was opened with; another connection opens it again.
    virtual QString path() const = 0;
    virtual std::unique_ptr<Connection> openAnother(Mode mode) const = 0;
    virtual const Dialect& sql() const = 0;

    // Transactions; commit() waits for readers as long as the busy wait allows, rolls back and
    // throws when it cannot. A write transaction on a table holds off every other writer of it.
    // WriteAlone is a write whose commit waits for no one: where readers hold a commit off (a
    // file), it begins only once no other program reads or writes the catalogue, which is then
    // the transaction's alone; while it waits for that, other programs go on reading.
    virtual void begin(TransactionKind kind, const QString& table = {}) = 0;
    virtual void commit() = 0;
    virtual void rollBack() noexcept = 0;

    // Changes other connections committed since this one last looked show as a new number; an
    // engine that cannot tell gives a new number every time.
    virtual std::int64_t dataVersion() = 0;
    // dataVersion() without waiting for another program: nothing while one holds the catalogue so
    // that it cannot be asked (a file that another program is writing to).
    virtual std::optional<std::int64_t> dataVersionNow() { return dataVersion(); }
    // The engine's integrity check; empty when the catalogue is sound.
    virtual QStringList integrityProblems() = 0;
    // Whether a row that the catalogue lists (in its index, or in a snapshot nobody changed since,
    // as dataVersion() tells) and does not give is damage that the engine left unsaid: a file's
    // pages can be damaged so. A server keeps its own files sound and says so when they are not;
    // there such a row was changed by a writer the change counter did not see.
    virtual bool missingRowIsDamage() const = 0;
    // Memory for a long command: page cache and mapping, as the engine has them; the previous
    // settings come back with the returned guard.
    class Tuning
    {
    public:
        virtual ~Tuning() = default;
    };
    virtual std::unique_ptr<Tuning> tuneFor(int cacheMiB, qint64 mappedMiB) = 0;

    // The long commands' work on a table, each engine's own way of doing it fast.
    // The merge of an import: adds the rows whose (type, marking) pair the table does not hold
    // (null counting as the empty text), the first of each pair in the rows' order, under the
    // batch's write lock, so that a pair another program adds meanwhile is not added twice; gives
    // how many it added, each told to the rows once it is in the table. A row whose values cannot
    // be stored ends the merge with that failure, and a row the engine left out without a word
    // (another program's trigger) with Failure of kind Dropped; the rows added before stay.
    virtual int mergeRows(const TableDef& table, RowsToMerge& rows, WriteBatch& batch) = 0;
    // The whole table in key order (Dialect::keyOrder of its index's columns), as it is in one
    // state, from one statement the engine streams, where that is faster than fetching the rows
    // of a snapshot's order: the read of the given SELECT list. Null where it is not.
    virtual std::unique_ptr<TableStream> streamTable(const TableDef& table, const QString& columns) = 0;
    // The rows of a copy, added to the table in their order in the write transaction that is open,
    // the engine's fastest way; gives how many. A row the table refuses (Failure of kind Rule) or
    // that the engine leaves out without a word (another program's trigger: kind Dropped) ends the
    // add with that failure, the last row next() gave being that row; the rows added before are
    // the transaction's to undo.
    virtual std::int64_t addRows(const TableDef& table, RowsToAdd& rows) = 0;
    // Deletes every row of the table in one statement. Rows another program's trigger keeps
    // without an error throw Failure of kind Dropped, saying how many are left; the others are gone.
    virtual void deleteAll(const QString& table) = 0;
    // Deletes the rows of the given rowids, in the order given, with deleteAll's guarantee.
    virtual void deleteRows(const QString& table, const std::vector<std::int64_t>& rowids) = 0;

    // The schema: what is wrong with a table (empty when it is the program's own), creating the
    // tables of a new catalogue, and the indexes that make its orders cheap.
    virtual QString tableProblem(const TableDef& table) = 0;
    // In a write transaction: holds off every other program of ours that makes the catalogue's
    // tables or indexes until the transaction ends, so that each looks again and makes them once.
    virtual void holdSchema() = 0;
    virtual void createTable(const TableDef& table) = 0;
    // Made once when missing, by one program however many open the catalogue at once.
    virtual void createIndex(const TableDef& table) = 0;
    // Whether the catalogue holds no tables of any kind (a new database on a server).
    virtual bool isEmpty() = 0;
    // Made once when missing, in a write transaction after holdSchema(): what lets dataVersion()
    // see every change to the tables, whoever made it. An engine that sees them itself has nothing
    // to make.
    virtual void createChangeCounter() = 0;
    // In a write transaction after holdSchema(): the tables this program made in an empty
    // database go again, with their indexes and the change counter, when they hold no rows and no
    // other program is connected to the catalogue; false, changing nothing, otherwise. A file made
    // in vain goes whole instead.
    virtual bool dropUnusedTables(const std::vector<const TableDef*>&) { return false; }

    // ---- Changes other programs commit, seen as they happen ----
    // changed is called through this thread's event loop soon after another program may have
    // committed a change to the catalogue (dataVersion() tells whether one did), also while a wait
    // for another program lets events through (insideWait()); this program's own commits may call
    // it too where the engine cannot tell them apart. While nobody writes nothing runs and nothing
    // is asked of the engine (but of a server's catalogue that an earlier version made, whose
    // counter is asked twice a second until its owner opens it for writing). Null where the engine
    // cannot see others' changes: a server's catalogue without its change counter, a file the
    // kernel watches no more of (its limit of watches reached).
    virtual std::unique_ptr<ChangeWatch> watchChanges(std::function<void()> changed) = 0;

    // Writes this program made to a table through any of its datasets, so that one dataset can
    // tell whether another changed the table under it.
    void noteWrite(const QString& table) { ++m_writes[table]; }
    std::uint64_t writeCount(const QString& table) const
    {
        const auto it = m_writes.find(table);
        return it == m_writes.end() ? 0 : it->second;
    }

private:
    std::map<QString, std::uint64_t> m_writes;
};

// Damage the engine did not report itself but the program found (what says how), worded as the
// engine's own.
Failure damageFound(const Connection& connection, const QString& what);
// A row listed in one state of the catalogue that the same state cannot give.
Failure unreadableRow(const Connection& connection, const QString& table, std::int64_t rowid);
// A change the engine left undone without a word (what says which), found by the program.
Failure changeDropped(const Connection& connection, const QString& what);

// Binds the values in order to an INSERT made by Dialect::insert and runs it; gives the new row's
// rowid. A row the engine did not add (another program's trigger dropped it) throws Failure of
// kind Dropped, naming the table.
std::int64_t insertRow(
    const Connection& connection, Statement& insert, const QString& table, const std::vector<QVariant>& values);
// addRows a row at a time, each by one INSERT made by Dialect::insert: the next rows, at most most
// of them (all when negative).
std::int64_t insertEachRow(Connection& connection, const TableDef& table, RowsToAdd& rows, std::int64_t most = -1);
// After a delete: the rows of the given rowids are gone from the table, every row of it when
// none are given; else Failure of kind Dropped says how many are left.
void requireDeleted(Connection& connection, const QString& table, const std::vector<std::int64_t>& rowids = {});

// All or nothing: commit() makes the work last; leaving without it rolls it back. A commit that
// fails rolls back too and throws, so no transaction outlives the work that opened it.
class Transaction
{
public:
    using Kind = Connection::TransactionKind;

    explicit Transaction(Connection& connection, Kind kind = Kind::Write, const QString& table = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    bool isOpen() const { return m_open; }

private:
    Connection& m_connection;
    bool m_open = false;
};

// A long command's writes to a table, grouped into transactions so that they do not pay a disk
// flush per row. tick() comes before each write: it begins the first transaction (so that
// whatever the command shows before it is on the screen while the lock is awaited) and commits at
// intervals; commit() ends the batch. Left without commit() (a failure is unwinding), the rows
// written so far are kept when the engine lets them be, else rolled back: either way no
// transaction stays open.
class WriteBatch
{
public:
    WriteBatch(Connection& connection, const QString& table, int intervalMs = 500,
        Connection::TransactionKind kind = Connection::TransactionKind::Write);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    void tick();
    void commit();
    // After a failure: keeps what was written when keep is true and the engine allows it,
    // else rolls it back. Never throws.
    void end(bool keep) noexcept;
    // Whether written rows were rolled back, so that what a dataset holds of them is stale.
    bool lostWork() const { return m_lostWork; }

private:
    void begin();

    Connection& m_connection;
    QString m_table;
    int m_interval;
    Connection::TransactionKind m_kind;
    bool m_open = false;
    bool m_lostWork = false;
    QElapsedTimer m_clock;
};

} // namespace korvane::db

Q_DECLARE_METATYPE(korvane::db::Utf8Text)
