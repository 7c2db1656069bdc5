#include "catalogue/dataset/QueryDataset.h"

#include "catalogue/db/Database.h"
#include "catalogue/search/ColumnBlobs.h"
#include "catalogue/search/MisreadRows.h"
#include "core/Error.h"

#include <QCoreApplication>

namespace korvane::dataset {

QueryDataset::QueryDataset(db::Connection& connection, const db::TableDef& table, QObject* parent)
    : Dataset(connection, table, {}, parent)
{ }

QString QueryDataset::sql() const
{
    if (m_search)
        return m_search->shown();
    return QStringLiteral("select * from %1").arg(table().name.toLower());
}

std::optional<search::Search> QueryDataset::search() const
{
    if (m_search)
        return m_search->search();
    return std::nullopt;
}

void QueryDataset::requireClosed() const
{
    if (active())
        throw Error(QCoreApplication::translate("korvane::dataset", "数据集已打开，不能进行此操作"));
}

void QueryDataset::setSearch(const search::Search& wanted)
{
    requireClosed();
    // Each column as the schema names it.
    const auto fieldName = [&](const QString& name) {
        const Field* column = findField(name);
        if (!column)
            throw Error(QCoreApplication::translate("korvane::dataset", "表 %1 没有 %2 列").arg(table().name, name));
        return column->fieldName();
    };
    search::Search named(fieldName(wanted.column()), wanted.text(), wanted.options());
    for (const search::ColumnPattern& condition : wanted.narrowing())
        named = named.narrowedTo(fieldName(condition.column), condition.pattern);
    m_search = search::SearchStatements(named, connection().sql(), table());
}

void QueryDataset::clearSearch()
{
    requireClosed();
    m_search.reset();
}

std::optional<QVariantList> QueryDataset::listedKey(std::int64_t rowid) const
{
    if (m_searchSource && &m_searchSource->table() == &table())
        return m_searchSource->listedKey(rowid);
    return std::nullopt;
}

search::MatchGroup QueryDataset::matchGroup(const RowEntry& row)
{
    // Stored one above the group, so that a row without a tag is in none.
    const unsigned tag = RowList::tagOf(row);
    return tag == 0 || tag > unsigned(search::MatchGroup::None) ? search::MatchGroup::None
                                                                : search::MatchGroup(tag - 1);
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
    const auto addFound = [&](const search::FoundRows& found) {
        for (std::size_t group = 0; group < found.groups.size(); ++group)
            into.add(found.groups[group], RowList::tag(unsigned(group) + 1));
    };
    // Answered from the table's snapshot when it stands for the table, else by the engine, in
    // the same order either way.
    const search::Search& wanted = m_search->search();
    const std::uint32_t exact = RowList::tag(unsigned(search::MatchGroup::Exact) + 1);
    if (m_searchSource && &m_searchSource->table() == &table()) {
        if (m_searchSource->addEveryRowFound(wanted, into, exact))
            return;
        if (const auto found = m_searchSource->searchRows(wanted)) {
            addFound(*found);
            return;
        }
    }
    if (!wanted.isPlain()) {
        addFound(search::engineMisreadRows(connection(), *m_search));
        return;
    }
    // The order is read in one read transaction: the look for blobs still holds for the rows.
    const search::BoundStatement found = m_search->rowids(search::lookForBlobs(connection(), table(), wanted.column()));
    db::Statement query(connection(), found.sql);
    found.bindTo(query);
    while (query.step())
        into.add(query.int64(0), exact);
}

} // namespace korvane::dataset
