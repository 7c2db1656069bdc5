#pragma once

#include "catalogue/db/Database.h"
#include "catalogue/db/TableStream.h"
#include "catalogue/db/Wait.h"

#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;

// The SQLite engine: a catalogue in one file.
namespace korvane::sqlite {

class Connection final : public db::Connection
{
public:
    // shownAs: the file messages name, when it is not path (a catalogue made under another name
    // that is to take shownAs once complete).
    Connection(const QString& path, Mode mode, const QString& shownAs = {});
    ~Connection() override;

    db::Statement prepare(const QString& sql) override;
    db::Statement prepareStreamed(const QString& sql) override { return prepare(sql); } // already so
    db::Statement prepareBulkRead(const QString& sql) override { return prepare(sql); }
    using db::Connection::execute;
    void execute(const QString& sql) override;
    bool executeQuietly(const char* sql) noexcept override;

    int changes() const override;
    bool inTransaction() const override;
    bool isReadOnly() const override;
    void setBusyTimeout(int milliseconds) override;
    int busyTimeout() const override { return m_busyTimeout; }
    QString where() const override;
    QString path() const override { return m_path; }
    // The file messages name.
    const QString& shownPath() const { return m_shownPath; }
    std::unique_ptr<db::Connection> openAnother(Mode mode) const override;
    const db::Dialect& sql() const override;

    void begin(TransactionKind kind, const QString& table = {}) override;
    void commit() override;
    void rollBack() noexcept override;

    std::int64_t dataVersion() override;
    std::optional<std::int64_t> dataVersionNow() override;
    std::unique_ptr<db::ChangeWatch> watchChanges(std::function<void()> changed) override;
    QStringList integrityProblems() override;
    bool missingRowIsDamage() const override { return true; }
    std::unique_ptr<Tuning> tuneFor(int cacheMiB, qint64 mappedMiB) override;
    // Each row looked for in the table by its index, and a new one added by one prepared INSERT:
    // without round trips, nothing is faster.
    int mergeRows(const db::TableDef& table, db::RowsToMerge& rows, db::WriteBatch& batch) override;
    // Rows in key order lie all over the file: several readers fetching a snapshot's order are faster.
    std::unique_ptr<db::TableStream> streamTable(const db::TableDef&, const QString&) override { return nullptr; }
    // A prepared INSERT a row: without round trips, nothing is faster.
    std::int64_t addRows(const db::TableDef& table, db::RowsToAdd& rows) override
    {
        return db::insertEachRow(*this, table, rows);
    }
    void deleteAll(const QString& table) override;
    void deleteRows(const QString& table, const std::vector<std::int64_t>& rowids) override;

    QString tableProblem(const db::TableDef& table) override;
    // The write lock of BEGIN IMMEDIATE holds every other writer off already.
    void holdSchema() override { }
    void createTable(const db::TableDef& table) override;
    void createIndex(const db::TableDef& table) override;
    bool isEmpty() override;
    void createChangeCounter() override { } // data_version tells already

    // The file's change counter (its header's bytes 24 to 27), read through the connection's own
    // file: any change of the file by any program makes it another. None when it cannot be read.
    std::optional<std::uint32_t> fileChangeCounter();
    // Takes the whole file without waiting and, while its change counter is still the one given
    // (nobody has changed it since) and its name still leads to it, removes it: a program that
    // has it open and writes to it then is told that it has moved. False when it stays.
    bool removeFileIfUnchanged(std::uint32_t changeCounter) noexcept;

    sqlite3* handle() const { return m_db.get(); }
    [[noreturn]] void fail(int resultCode) const;
    std::int64_t lastInsertRowId() const;

    // SQLite's busy handler: one pause of the wait for another program's lock, false once the
    // limit is used up.
    bool pauseForLock() noexcept;
    // After each call into SQLite: the wait it may have made is over.
    void lockWaitOver() noexcept
    {
        if (m_wait && !m_wait->pausing())
            m_wait.reset();
    }

private:
    struct Close
    {
        void operator()(sqlite3* handle) const noexcept;
    };

    // BEGIN EXCLUSIVE, trying for the lock a moment at a time (TransactionKind::WriteAlone).
    void beginAlone();

    QString lastMessage() const;
    // Opens m_db, or throws naming the catalogue; the busy handler is installed.
    void openHandle(const QString& name, int flags);

    std::unique_ptr<sqlite3, Close> m_db;
    QString m_path;
    QString m_shownPath;
    int m_busyTimeout = 0;
    std::unique_ptr<db::Wait> m_wait;
    // Valid while beginAlone() tries for the lock: how long it has held new readers out.
    QElapsedTimer m_tryingAlone;
};

} // namespace korvane::sqlite
