/*
 * Runs the catalogue's own search statement and two hand-written ones against PostgreSQL databases
 * created with different locale settings, and compares the row ids they return. One list supplies
 * the stored texts and another the LIKE patterns, and each pattern is tried on both columns in
 * each locale. The query that folds ASCII letters and compares bytes gives the expected answer.
 * The ILIKE query only measures whether the locale folds differently, so that the test cannot pass
 * on data that never shows the difference.
 */
#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/Schema.h"
#include "catalogue/search/Search.h"
#include "catalogue/search/SearchStatements.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;

namespace {

// Texts whose letter case a locale may fold otherwise than ASCII does: Turkish dotted and dotless
// i, sharp s and its capital, the title-case digraph, the Kelvin sign, Greek sigmas, a ligature,
// a combining dot; and the pattern characters, the backslash, mixed case, the empty text, null.
const std::vector<std::optional<QString>>& trickyValues()
{
    // The last two entries differ: QString("") is stored as empty text, while nullopt becomes SQL
    // NULL, which no LIKE matches.
    static const std::vector<std::optional<QString>> values = {QStringLiteral("i"), QStringLiteral("I"),
        QStringLiteral("İ"), QStringLiteral("ı"), QStringLiteral("iİıI"), QStringLiteral("ß"), QStringLiteral("ẞ"),
        QStringLiteral("SS"), QStringLiteral("ss"), QStringLiteral("ǅ"), QStringLiteral("ǆ"), QStringLiteral("Ǆ"),
        QStringLiteral("\u212A"), QStringLiteral("k"), QStringLiteral("K"), QStringLiteral("Σ"), QStringLiteral("σ"),
        QStringLiteral("ς"), QStringLiteral("ﬁ"), QStringLiteral("FI"), QStringLiteral("é"), QStringLiteral("É"),
        QStringLiteral("i\u0307"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"),
        QStringLiteral("a\\b"), QStringLiteral("a%b"), QStringLiteral("a_b"), QStringLiteral("MiXeD"),
        QStringLiteral("mixed"), QStringLiteral("MIXED"), QString(""), std::nullopt};
    return values;
}

// These patterns are meant for LIKE without an escape character, where a backslash is an ordinary
// letter. So a\%b finds the stored a\b, with % matching nothing; under the default escape it would
// find a%b instead.
const QStringList& trickyPatterns()
{
    static const QStringList patterns = {QStringLiteral("%i%"), QStringLiteral("%I%"), QStringLiteral("%İ%"),
        QStringLiteral("%ı%"), QStringLiteral("%ss%"), QStringLiteral("%SS%"), QStringLiteral("%ß%"),
        QStringLiteral("%ẞ%"), QStringLiteral("%ǅ%"), QStringLiteral("%ǆ%"), QStringLiteral("%Ǆ%"),
        QStringLiteral("%k%"), QStringLiteral("%K%"), QStringLiteral("%\u212A%"), QStringLiteral("%σ%"),
        QStringLiteral("%Σ%"), QStringLiteral("%ς%"), QStringLiteral("%fi%"), QStringLiteral("%ﬁ%"),
        QStringLiteral("%é%"), QStringLiteral("%É%"), QStringLiteral("%i\u0307%"), QStringLiteral("_"),
        QStringLiteral("__"), QStringLiteral("___"), QStringLiteral("%_%"), QStringLiteral("%%"), QString(),
        QStringLiteral("%\\%"), QStringLiteral("%\\_%"), QStringLiteral("%\\%%"), QStringLiteral("a\\b"),
        QStringLiteral("a\\%b"), QStringLiteral("%a%b%"), QStringLiteral("mixed"), QStringLiteral("MIXED"),
        QStringLiteral("MiXeD"), QStringLiteral("%X%"), QStringLiteral("i_"), QStringLiteral("_i")};
    return patterns;
}

// The statement must take the pattern as its first parameter and return the row id as its first
// column. Ids are kept in the order the server sends them, so comparing two results checks order
// as well as content. No match gives an empty vector.
std::vector<std::int64_t> rowidsOf(db::Connection& connection, const QString& sql, const QString& pattern)
{
    db::Statement rows = connection.prepare(sql);
    rows.bindText(1, pattern);
    std::vector<std::int64_t> found;
    while (rows.step())
        found.push_back(rows.int64(0));
    return found;
}

struct Locale
{
    const char* name;
    const char* createOptions;
    // Checked in both directions: false demands that no pattern shows a difference, true that at
    // least one does.
    bool foldsBeyondAscii; // the database's own ILIKE folds letters beyond ASCII
};

} // namespace

// The server's search statement finds, in the same order, exactly the rows of the statement it
// ran before (the ASCII letters folded by translate, then a byte-wise LIKE without escape), for
// texts whose letter case the database's locale folds otherwise, whatever that locale is.
TEST(PostgreSQLSearch, FindsTheRowsOfTheAsciiFoldedLikeInEveryLocale)
{
    // PostgreSQL accepts a locale or encoding other than the template's only when copying
    // template0. The first entry passes no options, so its true relies on the test server's
    // default locale folding letters beyond ASCII.
    const Locale locales[] = {
        {"the test server's own", "", true},
        {"libc C", "TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'", false},
        {"ICU Turkish", "TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu ICU_LOCALE 'tr-TR'",
            true},
        {"ICU Lithuanian", "TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu ICU_LOCALE 'lt-LT'",
            true},
        {"ICU German", "TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu ICU_LOCALE 'de-DE'",
            true},
        {"ICU root", "TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu ICU_LOCALE 'und'", true},
    };
    // Two SQL arguments in one string, for translate to map by position: MiXeD becomes mixed,
    // while É stays as it is.
    const QString fold = QStringLiteral("'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'");
    const db::TableDef& table = db::componentTable();
    for (const Locale& locale : locales) {
        SCOPED_TRACE(locale.name);
        // Declared ahead of the connection and statements, so it is destroyed after them.
        FreshCatalogue server;
        KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL, QString::fromLatin1(locale.createOptions));
        auto database = catalogue::CatalogueDatabase::open(server.location());
        db::Connection& connection = database->connection();
        db::Statement insert
            = connection.prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES (?, ?)"));
        for (const auto& value : trickyValues()) {
            insert.bind(1, value ? QVariant(*value) : QVariant());
            insert.bind(2, value ? QVariant(*value) : QVariant());
            insert.run();
        }
        int foldedOtherwise = 0;
        for (const char* name : {"E_TYPE", "E_MARKING"}) {
            const QString column = QString::fromLatin1(name);
            const search::SearchStatements statements(search::Search(column, {}), connection.sql(), table);
            const QString searching = statements.rowids(search::ColumnBlobs::Possible).sql;
            // Both comparison queries reuse this clause, so a differing order comes from the
            // search and not from another sort.
            const QString order = searching.mid(searching.indexOf(QStringLiteral(" ORDER BY ")));
            const QString before = QStringLiteral("SELECT korvane_row FROM Component WHERE translate(%1, %2) COLLATE "
                                                  "\"C\" LIKE translate(?::text, %2) ESCAPE ''")
                                       .arg(column, fold)
                                   + order;
            // Where the locale folds É to é, the pattern %é% finds both here but only é in the
            // query above.
            const QString localeFolded
                = QStringLiteral("SELECT korvane_row FROM Component WHERE %1 COLLATE \"default\" ILIKE ? ESCAPE ''")
                      .arg(column)
                  + order;
            for (const QString& pattern : trickyPatterns()) {
                const std::vector<std::int64_t> found = rowidsOf(connection, before, pattern);
                EXPECT_EQ(rowidsOf(connection, searching, pattern), found) << name << " LIKE " << pattern.toStdString();
                // Counts pairs of column and pattern whose results differ, not rows.
                if (rowidsOf(connection, localeFolded, pattern) != found)
                    ++foldedOtherwise;
            }
        }
        // The table reaches what the locale folds beyond ASCII, where it folds any.
        EXPECT_EQ(foldedOtherwise > 0, locale.foldsBeyondAscii) << foldedOtherwise;
    }
}
