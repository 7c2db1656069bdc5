/*
 * Fills a dataset with the rowids a search finds, or those of the whole table while no search is
 * set. The search can change only while the dataset is closed; readOrder then turns it into
 * rowids, through the search source or a query. The text sql() gives is not the statement
 * readOrder runs.
 */
#include "catalogue/QueryDataset.h"

#include "catalogue/Database.h"
#include "catalogue/Error.h"

namespace korvane::catalogue {

QueryDataset::QueryDataset(db::Connection& connection, const TableDef& table, QObject* parent)
    : Dataset(connection, table, {}, parent)
{ }

QString QueryDataset::sql() const
{
    if (m_search)
        return m_search->statement(table());
    return QStringLiteral("select * from %1").arg(table().name.toLower());
}

void QueryDataset::requireClosed() const
{
    if (active())
        throw Error(QStringLiteral("数据集已打开，不能进行此操作"));
}

void QueryDataset::setSearch(const Search& search)
{
    requireClosed();
    const Field* column = findField(search.column());
    if (!column)
        throw Error(QStringLiteral("表 %1 没有 %2 列").arg(table().name, search.column()));
    if (!search.isPlain())
        throw Error(
            QStringLiteral("在表 %1 中查找“%2”：本程序还不能查找看错或倒着读的代码").arg(table().name, search.text()));
    // Reached only after every check, so a refused search leaves the earlier one in place.
    m_search = Search(column->fieldName(), search.text(), search.options());
}

void QueryDataset::clearSearch()
{
    requireClosed();
    m_search.reset();
}

std::optional<QVariantList> QueryDataset::listedKey(std::int64_t rowid) const
{
    // Definitions are compared by address, so an equal copy does not match. The QPointer turns
    // null once the source is destroyed.
    if (m_searchSource && &m_searchSource->table() == &table())
        return m_searchSource->listedKey(rowid);
    return std::nullopt;
}

void QueryDataset::readOrder(RowOrder& into)
{
    // The rows are kept as rowids of the table, so edits reach it.
    const db::Dialect& sql = connection().sql();
    if (!m_search) {
        db::Statement query(connection(), QStringLiteral("SELECT %1 FROM %2").arg(sql.rowid(), table().name));
        while (query.step())
            into.add(query.int64(0));
        return;
    }
    // Answered from the table's snapshot when it stands for the table, else by the engine, in
    // the same order either way.
    if (m_searchSource && &m_searchSource->table() == &table()) {
        // A result holding no rows still ends here; only nullopt falls through to the engine.
        if (const auto found = m_searchSource->searchRows(*m_search)) {
            into.add(*found);
            return;
        }
    }
    db::Statement query(connection(), sql.searchRowids(table().name, m_search->column(), indexColumnList(table())));
    // Bound as a value, so quotes in the pattern are not parsed as SQL.
    query.bindText(1, m_search->pattern());
    while (query.step())
        into.add(query.int64(0));
}

} // namespace korvane::catalogue
