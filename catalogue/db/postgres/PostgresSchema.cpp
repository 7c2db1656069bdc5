#include "catalogue/db/Schema.h"
#include "catalogue/db/postgres/Postgres.h"

#include <QCoreApplication>
#include <map>
#include <optional>

// The connection's work on the schema: whether the tables are the program's own, and making the
// tables and indexes of a new catalogue.
namespace korvane::postgres {

namespace {

// A column as the server describes it once made from columnType: format_type's words, and the
// collation of a text column.
struct ColumnKind
{
    QString type;
    QString collation;
};

ColumnKind columnKind(const db::FieldDef& field)
{
    switch (field.kind) {
    case db::FieldKind::WideString:
        return {QStringLiteral("character varying(%1)").arg(field.size), QStringLiteral("C")};
    case db::FieldKind::Memo:
        return {QStringLiteral("text"), QStringLiteral("C")};
    case db::FieldKind::DateTime:
        return {QStringLiteral("timestamp without time zone"), {}};
    case db::FieldKind::Blob:
        return {QStringLiteral("bytea"), {}};
    }
    return {QStringLiteral("text"), {}};
}

// A table or column made with its name in quotes and capitals (another tool's "E_TYPE"): the
// server reads the program's unquoted names in lower case and never finds it.
QString caseSensitiveName(const QString& what, const QString& sought)
{
    return QCoreApplication::translate(
        "korvane::postgres", "%1 的名字区分大小写（建立时加了引号），本程序的语句按 %2 找不到它")
        .arg(what, sought);
}

QString columnType(const db::FieldDef& field)
{
    switch (field.kind) {
    case db::FieldKind::WideString:
        return QStringLiteral("varchar(%1) COLLATE \"C\"").arg(field.size);
    case db::FieldKind::Memo:
        return QStringLiteral("text COLLATE \"C\"");
    case db::FieldKind::DateTime:
        return QStringLiteral("timestamp");
    case db::FieldKind::Blob:
        return QStringLiteral("bytea");
    }
    return QStringLiteral("text");
}

} // namespace

QStringList Connection::integrityProblems()
{
    // The server keeps its own files sound; what can be checked from here is that the tables answer.
    QStringList problems;
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        const QString problem = tableProblem(*table);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

QString Connection::tableProblem(const db::TableDef& table)
{
    db::Statement kind = prepare(QStringLiteral("SELECT table_type FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() AND table_name = lower(?)"));
    kind.bindText(1, table.name);
    if (!kind.step()) {
        // Made with its name in quotes, in capitals: there, but not under the name the program's
        // statements give, which the server reads in lower case.
        db::Statement quoted
            = prepare(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                     "WHERE table_schema = current_schema() AND lower(table_name) = lower(?)"));
        quoted.bindText(1, table.name);
        if (quoted.step())
            return caseSensitiveName(QCoreApplication::translate("korvane::postgres", "表 \"%1\"").arg(quoted.text(0)),
                table.name.toLower());
        return QCoreApplication::translate("korvane::postgres", "缺少表 %1").arg(table.name);
    }
    if (kind.text(0) != QLatin1String("BASE TABLE"))
        return QCoreApplication::translate("korvane::postgres", "%1 不是表，而是 %2").arg(table.name, kind.text(0));
    // Each column as the server keeps it: its type with the width, its collation, and whether
    // the server numbers it.
    db::Statement columns = prepare(
        QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(co.collname, ''), "
                       "a.attidentity <> '' FROM pg_attribute a LEFT JOIN pg_collation co ON co.oid = a.attcollation "
                       "WHERE a.attrelid = (SELECT c.oid FROM pg_class c WHERE c.relname = lower(?) "
                       "AND c.relnamespace = current_schema()::regnamespace) AND a.attnum > 0 AND NOT a.attisdropped "
                       "ORDER BY a.attnum"));
    columns.bindText(1, table.name);
    struct Found
    {
        QString type;
        QString collation;
        bool numbered;
    };
    QStringList names;
    std::map<QString, Found> found;
    std::optional<Found> rowNumber;
    QString caseSensitive; // the first column the program's statements do not reach
    while (columns.step()) {
        Found column {columns.text(1), columns.text(2), columns.text(3) == QLatin1String("t")};
        const QString name = columns.text(0).toUpper();
        if (caseSensitive.isEmpty() && columns.text(0) != columns.text(0).toLower())
            caseSensitive = columns.text(0);
        if (name == QLatin1String("KORVANE_ROW")) {
            rowNumber = column;
        } else {
            names << name;
            found[name] = column;
        }
    }
    if (QString problem = db::columnsProblem(table, names); !problem.isEmpty())
        return problem;
    if (!caseSensitive.isEmpty())
        return caseSensitiveName(
            QCoreApplication::translate("korvane::postgres", "表 %1 的列 \"%2\"").arg(table.name, caseSensitive),
            caseSensitive.toLower());
    if (!rowNumber)
        return QCoreApplication::translate("korvane::postgres", "表 %1 没有行号列 korvane_row").arg(table.name);
    if (rowNumber->type != QLatin1String("bigint") || !rowNumber->numbered)
        return QCoreApplication::translate(
            "korvane::postgres", "表 %1 的行号列 korvane_row 是 %2%3，而本程序的是由服务器编号的 bigint")
            .arg(table.name, rowNumber->type,
                rowNumber->numbered ? QString()
                                    : QCoreApplication::translate("korvane::postgres", "（不由服务器编号）"));
    for (const db::FieldDef& field : table.fields) {
        const Found& column = found[field.name.toUpper()];
        const ColumnKind wanted = columnKind(field);
        if (column.type != wanted.type)
            return QCoreApplication::translate("korvane::postgres", "表 %1 的列 %2 是 %3，而本程序的是 %4")
                .arg(table.name, field.name, column.type, wanted.type);
        if (column.collation != wanted.collation)
            return QCoreApplication::translate(
                "korvane::postgres", "表 %1 的列 %2 按排序规则 \"%3\" 比较，而本程序按 \"%4\"（逐字节）比较")
                .arg(table.name, field.name, column.collation, wanted.collation);
    }
    return {};
}

void Connection::createTable(const db::TableDef& table)
{
    QStringList columns {QStringLiteral("korvane_row bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")};
    for (const db::FieldDef& field : table.fields)
        columns << QStringLiteral("%1 %2").arg(field.name, columnType(field));
    execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", "))));
}

void Connection::holdSchema()
{
    // One key for every program of ours on this database ("Korvane" in ASCII).
    execute("SELECT pg_advisory_xact_lock(21198316917337701)");
}

bool Connection::hasIndex(const QString& name)
{
    db::Statement index = prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = lower(?) AND relkind = 'i' "
                                                 "AND relnamespace = current_schema()::regnamespace"));
    index.bindText(1, name);
    return index.step();
}

void Connection::createIndex(const db::TableDef& table)
{
    // Looked for first: CREATE INDEX, even IF NOT EXISTS, waits for every writer of the table,
    // and two made at once collide in the server's catalogue.
    if (hasIndex(table.indexName))
        return;
    QStringList columns;
    for (const QString& column : table.indexColumns.split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns << sql().ascending(column.trimmed());
    const QString create = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                               .arg(table.indexName, table.name, columns.join(QStringLiteral(", ")));
    if (inTransaction()) {
        holdSchema();
        if (!hasIndex(table.indexName))
            execute(create);
        return;
    }
    db::Transaction transaction(*this);
    holdSchema();
    if (!hasIndex(table.indexName))
        execute(create);
    transaction.commit();
}

// The change counter: one row a table, bumped by a trigger in the same transaction as any
// statement that changes the table, whichever program runs it; once a transaction, since a row
// updated again and again in one transaction costs more each time. The trigger also counts, in
// settings of the session (undone with the transaction or savepoint that made them), the bumps
// this session made, so that dataVersion() can leave out the connection's own changes as
// SQLite's data_version does. It runs with its owner's rights: a user who may change the tables
// need not be allowed to write the counter.
void Connection::createChangeCounter()
{
    execute("CREATE TABLE IF NOT EXISTS korvane_changes (table_name text PRIMARY KEY, version bigint NOT NULL)");
    execute("GRANT SELECT ON korvane_changes TO PUBLIC");
    execute(R"(CREATE OR REPLACE FUNCTION korvane_note_change() RETURNS trigger LANGUAGE plpgsql
        SECURITY DEFINER SET search_path = pg_catalog AS $$
        DECLARE
            bumped constant text := 'korvane.bumped_' || TG_TABLE_NAME;
        BEGIN
            IF current_setting(bumped, true) IS DISTINCT FROM txid_current()::text THEN
                EXECUTE format('INSERT INTO %I.korvane_changes AS c VALUES ($1, 1) '
                               'ON CONFLICT (table_name) DO UPDATE SET version = c.version + 1', TG_TABLE_SCHEMA)
                    USING TG_TABLE_NAME::text;
                PERFORM set_config('korvane.own_changes',
                    (coalesce(nullif(current_setting('korvane.own_changes', true), ''), '0')::bigint + 1)::text, false);
                PERFORM set_config(bumped, txid_current()::text, false);
            END IF;
            RETURN NULL;
        END $$)");
    // Fired always, in replica mode too: logical replication and a restore without triggers
    // (session_replication_role = replica) change rows as any other writer does. A trigger made
    // before, which fires in the origin mode only, is made to as well.
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        db::Statement trigger = prepare(QStringLiteral(
            "SELECT tgenabled FROM pg_trigger WHERE tgname = 'korvane_changes' AND tgrelid = to_regclass(lower(?))"));
        trigger.bindText(1, table->name);
        const bool made = trigger.step();
        const bool always = made && trigger.text(0) == QLatin1String("A");
        trigger.reset();
        if (!made)
            execute(QStringLiteral("CREATE TRIGGER korvane_changes AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                                   "FOR EACH STATEMENT EXECUTE FUNCTION korvane_note_change()")
                        .arg(table->name));
        if (!always)
            execute(QStringLiteral("ALTER TABLE %1 ENABLE ALWAYS TRIGGER korvane_changes").arg(table->name));
    }
}

bool Connection::countsChanges()
{
    if (m_countsChanges)
        return true;
    // Both triggers firing in every mode (not disabled, nor left out in replica mode), and the
    // counter readable: else a change could go unseen.
    db::Statement present = prepare(QStringLiteral(
        "SELECT has_table_privilege(c.oid, 'SELECT') AND (SELECT count(DISTINCT t.tgrelid) FROM pg_trigger t "
        "WHERE t.tgname = 'korvane_changes' AND t.tgenabled = 'A' "
        "AND t.tgrelid IN (to_regclass('component'), to_regclass('package'))) = 2 "
        "FROM pg_class c WHERE c.oid = to_regclass('korvane_changes')"));
    m_countsChanges = present.step() && present.text(0) == QLatin1String("t");
    return m_countsChanges;
}

bool Connection::dropUnusedTables(const std::vector<const db::TableDef*>& tables)
{
    // A program connected to the database may have the tables open, even between transactions.
    db::Statement others(
        *this, QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() "
                              "AND pid <> pg_backend_pid() AND backend_type = 'client backend' LIMIT 1"));
    if (others.step())
        return false;
    QStringList names;
    QStringList holding;
    for (const db::TableDef* table : tables) {
        names << table->name;
        holding << QStringLiteral("EXISTS (SELECT 1 FROM %1)").arg(table->name);
    }
    // Without waiting: tables another program is using are not this one's to drop.
    execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE NOWAIT").arg(names.join(QStringLiteral(", "))));
    db::Statement rows(*this, QStringLiteral("SELECT (%1)::int").arg(holding.join(QStringLiteral(" OR "))));
    if (!rows.step() || rows.int64(0) != 0)
        return false;
    rows.reset();
    execute(QStringLiteral("DROP TABLE %1").arg(names.join(QStringLiteral(", "))));
    execute("DROP TABLE IF EXISTS korvane_changes");
    execute("DROP FUNCTION IF EXISTS korvane_note_change()");
    return true;
}

bool Connection::isEmpty()
{
    db::Statement count = prepare(
        QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"));
    return count.step() && count.int64(0) == 0;
}

} // namespace korvane::postgres
