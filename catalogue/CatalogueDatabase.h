#pragma once

#include "catalogue/db/Database.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace korvane::catalogue {

class FileInTheMaking;

// What the program means to do with a catalogue, which decides what opening it may change.
enum class Purpose {
    Edit, // the window: created when missing; one this user cannot write opens for looking things up
    Write, // a command that writes: created when missing; one this user cannot write is refused
    Read, // a command that only reads: the catalogue must exist, tables and all, and is never changed
};

// The catalogue, a file or a database on a server: created with both tables when missing, refused
// untouched when it is something else. Everything is checked before anything is written.
class CatalogueDatabase
{
public:
    static constexpr const char* defaultFileName = "ktz.mdb";
    // The catalogue a program opens when it is told of none: KORVANE_DB when it is set (a file
    // or a postgresql:// URI), else ktz.mdb in the current directory.
    static QString defaultLocation();

    // location: a file, a file: URI naming one as SQLite reads it (file:ktz.mdb?mode=ro), or a
    // database on a PostgreSQL server (db::isServer), whose tables are made on first use when it
    // has none. A location that names no lasting file (":memory:", "") is refused. Throws
    // korvane::Error naming the catalogue and the reason.
    static std::unique_ptr<CatalogueDatabase> open(const QString& location, Purpose purpose = Purpose::Edit);
    // A catalogue to be filled by one write transaction, beginFill()'s, as a copy fills its target.
    // A missing file is made with both tables under a name of its own beside its place, and put
    // there by place() once the transaction is committed: a fill that fails or is killed leaves no
    // catalogue in its place. An empty database on a server gets its tables in the transaction
    // itself, to go again with it. A catalogue that is there opens as for Purpose::Write.
    static std::unique_ptr<CatalogueDatabase> openToFill(const QString& location);
    // A catalogue for one command that writes, opened as for Purpose::Write. What the opening made
    // of a missing catalogue goes again with it unless the command succeeds and says keepMade():
    // the file it made, as long as no program has changed it since; the tables it made in an
    // empty database on a server, as long as they hold no rows and no other program is connected.
    static std::unique_ptr<CatalogueDatabase> openForCommand(const QString& location);
    ~CatalogueDatabase();
    CatalogueDatabase(const CatalogueDatabase&) = delete;
    CatalogueDatabase& operator=(const CatalogueDatabase&) = delete;

    db::Connection& connection() { return *m_connection; }
    const QString& path() const { return m_path; }
    // Opened for looking things up only: the file or its folder cannot be written, or the server
    // does not let this user write.
    bool isReadOnly() const { return m_readOnly; }

    // The write transaction of a catalogue openToFill() opened, holding off every other writer of
    // the component table; the tables of an empty database on a server are made in it.
    std::unique_ptr<db::Transaction> beginFill();
    // Once the fill is committed: the file openToFill() made goes into its place, its connection
    // closed (nothing to do for a catalogue that was there). False when another program has put a
    // catalogue there meanwhile, which is left as it is; the made file then goes.
    bool place();
    // The command openForCommand() opened the catalogue for has done its work: what it made stays.
    void keepMade();

private:
    CatalogueDatabase(QString path, std::unique_ptr<db::Connection> connection, bool readOnly);
    static std::unique_ptr<CatalogueDatabase> openOnServer(const QString& uri, Purpose purpose, bool tablesLater);

    QString m_path;
    // A file openToFill() made, until it is placed; it goes after the connection to it.
    std::unique_ptr<FileInTheMaking> m_making;
    std::unique_ptr<db::Connection> m_connection;
    bool m_readOnly;
    bool m_tablesMissing = false; // an empty database on a server, opened to be filled
    bool m_tablesMade = false; // in an empty database on a server, by this open
    std::optional<std::uint32_t> m_madeFile; // by this open: the change counter it was made with
    bool m_madeOnlyIfKept = false; // openForCommand()'s, until keepMade()
};

// The message a user sees once when a catalogue opens read-only.
QString readOnlyNotice(const QString& path);

// The engine's integrity check; an empty list when the catalogue is sound.
QStringList integrityProblems(db::Connection& connection);

} // namespace korvane::catalogue
