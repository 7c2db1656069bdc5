/*
 * Turns SQL written with ? placeholders into a named statement on the server and reads its result
 * from memory, while SQL text without parameters is run directly. A statement from prepare() has
 * its values bound, is executed by its first step(), and is then walked row by row until reset()
 * readies it for another run. That path and execute() both go through Connection::run and leave
 * the count of affected rows on the connection. Each Cursor refers to its connection up to its
 * destructor, so the connection has to outlive its statements.
 */
#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/PostgresFailure.h"
#include "catalogue/db/postgres/PostgresLibrary.h"
#include "catalogue/db/postgres/PostgresParameters.h"
#include "core/Error.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// Statements on the server: prepared ones behind db::Statement, and SQL text run at once.
namespace korvane::postgres {

namespace {

// A statement that changes rows, which a write transaction keeps apart (Connection::run).
bool changesRows(const QByteArray& sql)
{
    // The three verbs have six letters each, so six bytes are enough to compare. Trimming comes
    // first because leading blanks would take up part of the six: "  insert into t" gives
    // "INSERT".
    const QByteArray verb = sql.trimmed().left(6).toUpper();
    return verb == "INSERT" || verb == "UPDATE" || verb == "DELETE";
}

class Cursor final : public db::Cursor
{
public:
    Cursor(Connection& connection, const QString& sql)
        : m_connection(connection)
        , m_name(connection.nextStatementName())
        , m_deallocate("DEALLOCATE " + m_name)
        , m_changesRows(changesRows(sql.toUtf8()))
    {
        int parameters = 0;
        const QByteArray text = numberedParameters(sql, &parameters);
        // Sized first: once the server holds the statement nothing here may throw, or no destructor
        // would remove it.
        m_parameters = StatementParameters(parameters);
        // No parameter types are passed (nullptr), so the server infers them from the statement;
        // takesText() asks for the outcome later.
        const Result prepared = connection.results(
            pq().PQsendPrepare(connection.handle(), m_name.constData(), text.constData(), parameters, nullptr));
        if (pq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            connection.throwFailure(prepared.get());
    }
    ~Cursor() override
    {
        m_result.reset();
        // A statement left on a transaction that failed goes with the connection instead.
        m_connection.executeQuietly(m_deallocate.constData());
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    void bindInt64(int index, std::int64_t value) override { m_parameters.bindInt64(index, value); }
    void bindText(int index, const QString& text) override { m_parameters.bindText(index, text); }
    void bindUtf8(int index, QByteArrayView utf8) override
    {
        // A long text is not copied where the server takes it as text; other types read it in
        // the text format, which ends at a NUL the bytes need not have.
        if (takesText(index))
            m_parameters.bindTextInPlace(index, utf8);
        else
            m_parameters.bindUtf8(index, utf8);
    }
    void bindBlob(int index, const QByteArray& bytes) override { m_parameters.bindBlob(index, bytes); }
    void bindNull(int index) override { m_parameters.bindNull(index); }

    bool step() override
    {
        // Only the first step after construction or reset() executes; later ones just move through
        // the stored rows. Values bound in between are therefore not sent until reset() has
        // dropped the result.
        if (!m_result) {
            const StatementParameters::Arrays sent = m_parameters.arrays();
            Result result = m_connection.run(m_name.constData(), nullptr, sent.count, sent.values.data(),
                sent.lengths.data(), sent.formats, m_changesRows);
            // Checked before the result is stored: after a failure m_result stays empty, so the
            // accessors never see a failed result as rows.
            if (failed(result.get()))
                m_connection.throwFailure(result.get());
            m_result = std::move(result);
            m_row = -1;
            // PQcmdTuples gives an empty string for a command that counts no rows, which atoi
            // turns into 0.
            m_connection.setChanges(std::atoi(pq().PQcmdTuples(m_result.get())));
        }
        // Starting from -1, a result of two rows gives true at rows 0 and 1 and false at 2. A
        // statement that returns no rows gives false at once, though it has been executed.
        ++m_row;
        return m_row < pq().PQntuples(m_result.get());
    }
    void reset() override
    {
        m_result.reset();
        m_row = -1;
        m_parameters.clear();
    }
    // Runs the bound statement and gives the first column of its first returned row, so the SQL
    // needs a RETURNING clause with the integer key in front.
    std::optional<std::int64_t> insert() override
    {
        // A row a trigger dropped (RETURN NULL) is not returned.
        if (!step()) {
            reset();
            return std::nullopt;
        }
        // Read before reset(), which frees the result the value is parsed from.
        const std::int64_t rowid = int64(0);
        reset();
        return rowid;
    }

    int columnCount() const override { return m_result ? pq().PQnfields(m_result.get()) : 0; }
    bool isNull(int column) const override { return pq().PQgetisnull(m_result.get(), m_row, column) == 1; }
    // Parses the decimal text of the value. A null reads as an empty string and so gives 0;
    // isNull() tells it from a real 0.
    std::int64_t int64(int column) const override
    {
        return std::strtoll(pq().PQgetvalue(m_result.get(), m_row, column), nullptr, 10);
    }
    QString text(int column) const override
    {
        return QString::fromUtf8(
            pq().PQgetvalue(m_result.get(), m_row, column), pq().PQgetlength(m_result.get(), m_row, column));
    }
    QByteArray blob(int column) const override
    {
        // A bytea arrives in its text form and is decoded, so the text \x4142 becomes the two
        // bytes "AB". Columns of other types give their bytes unchanged.
        const char* value = pq().PQgetvalue(m_result.get(), m_row, column);
        if (pq().PQftype(m_result.get(), column) != byteaOid)
            return QByteArray(value, pq().PQgetlength(m_result.get(), m_row, column));
        std::size_t length = 0;
        const std::unique_ptr<unsigned char, FreeMemory> bytes(
            pq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length));
        return QByteArray(reinterpret_cast<const char*>(bytes.get()), qsizetype(length));
    }
    // The pointer leads into m_result and is valid only until reset() or the destructor frees it.
    const char* utf8(int column, int* length) const override
    {
        *length = pq().PQgetlength(m_result.get(), m_row, column);
        return pq().PQgetvalue(m_result.get(), m_row, column);
    }
    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        switch (pq().PQftype(m_result.get(), column)) {
        case byteaOid:
            return blob(column);
        case int8Oid:
        case int4Oid:
        case int2Oid:
            return QVariant::fromValue<qlonglong>(int64(column));
        // Any type not listed, such as numeric or boolean, is given as the server's text for it.
        default:
            return text(column);
        }
    }
    // What value() would give, told without making it.
    bool holdsBytes(int column) const override
    {
        return !isNull(column) && pq().PQftype(m_result.get(), column) == byteaOid;
    }
    bool holdsText(int column) const override
    {
        if (isNull(column))
            return false;
        // These cases have to match those of value(): a type given its own form there must be
        // excluded here too.
        switch (pq().PQftype(m_result.get(), column)) {
        case byteaOid:
        case int8Oid:
        case int4Oid:
        case int2Oid:
            return false;
        default:
            return true;
        }
    }

private:
    // Whether the server gave the parameter a text type, asked once a statement: a statement it
    // cannot describe takes every parameter in the text format.
    bool takesText(int index)
    {
        if (!m_parameterTypes) {
            // Made present before the server is asked, so a description that fails leaves an empty
            // list and is not requested again.
            m_parameterTypes.emplace();
            const Result described
                = m_connection.results(pq().PQsendDescribePrepared(m_connection.handle(), m_name.constData()));
            if (described && pq().PQresultStatus(described.get()) == PGRES_COMMAND_OK) {
                for (int i = 0; i < pq().PQnparams(described.get()); ++i)
                    m_parameterTypes->push_back(pq().PQparamtype(described.get(), i));
            }
        }
        // Parameters count from 1 and the list from 0: index 1 reads entry 0, and index 0 or one
        // past the end counts as not text.
        if (index < 1 || std::size_t(index) > m_parameterTypes->size())
            return false;
        const Oid type = (*m_parameterTypes)[std::size_t(index - 1)];
        return type == textOid || type == varcharOid;
    }

    Connection& m_connection;
    QByteArray m_name;
    QByteArray m_deallocate;
    bool m_changesRows;
    StatementParameters m_parameters;
    std::optional<std::vector<Oid>> m_parameterTypes;
    Result m_result;
    int m_row = -1;
};

} // namespace

// Statements are written with ? for their parameters; the server wants $1, $2, ...
QByteArray numberedParameters(const QString& sql, int* count)
{
    const QByteArray utf8 = sql.toUtf8();
    QByteArray out;
    // Each of the first nine parameters adds one byte and those from $10 to $99 add two, so 16
    // spare bytes cover twelve parameters (9 + 6 = 15); beyond that the array grows by itself.
    out.reserve(utf8.size() + 16);
    char quote = 0;
    *count = 0;
    for (const char c : utf8) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++*count);
        } else {
            out += c;
        }
    }
    return out;
}

db::Statement Connection::prepare(const QString& sql)
{
    return db::Statement(std::make_unique<Cursor>(*this, sql));
}

void Connection::execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    // Here the text is given and the name is null, the reverse of what Cursor::step() passes.
    const Result result = run(nullptr, text.constData(), 0, nullptr, nullptr, nullptr, changesRows(text));
    if (failed(result.get()))
        throwFailure(result.get());
    m_changes = std::atoi(pq().PQcmdTuples(result.get()));
}

// Reports failure by its return value and throws nothing, which lets destructors and other
// noexcept cleanup call it. It leaves the stored change count alone.
bool Connection::executeQuietly(const char* sql) noexcept
{
    const Result result(pq().PQexec(m_conn.get(), sql));
    return !failed(result.get());
}

} // namespace korvane::postgres
