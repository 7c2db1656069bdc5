#include "maintenance/CopyCatalogue.h"

#include "catalogue/CatalogueDatabase.h"
#include "catalogue/Error.h"
#include "catalogue/Schema.h"
#include "maintenance/Progress.h"

#include <QFileInfo>
#include <limits>

namespace korvane::maintenance {

namespace {

constexpr int rowsAStep = 10000;

qint64 rowCount(db::Connection& connection, const catalogue::TableDef& table)
{
    db::Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table.name));
    return count.step() ? count.int64(0) : 0;
}

bool sameCatalogue(const QString& a, const QString& b)
{
    if (db::isServer(a) || db::isServer(b))
        return a == b;
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// The table's rows in the order they were added, a step at a time, so that neither engine has to
// hold them all at once.
qint64 copyTable(db::Connection& source, db::Connection& target, const catalogue::TableDef& table, Progress& progress,
    const QString& label)
{
    QStringList read;
    QStringList names;
    for (const catalogue::FieldDef& field : table.fields) {
        read << source.sql().readable(field);
        names << field.name;
    }
    const QString rowid = source.sql().rowid();
    db::Statement page = source.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ? ORDER BY %1 LIMIT %4")
                                            .arg(rowid, read.join(QStringLiteral(", ")), table.name)
                                            .arg(rowsAStep));
    db::Statement insert = target.prepare(target.sql().insert(table.name, names));
    const int columns = int(table.fields.size());
    qint64 copied = 0;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (bool more = true; more;) {
        more = false;
        page.bindInt64(1, last);
        while (page.step()) {
            more = true;
            last = page.int64(0);
            for (int c = 0; c < columns; ++c)
                insert.bind(c + 1, page.value(c + 1));
            insert.insert();
            ++copied;
            if (copied % 1000 == 0) {
                progress.setLabel(label.arg(copied));
                progress.repaint();
            }
        }
        page.reset();
    }
    return copied;
}

} // namespace

CopyCount copyCatalogue(const QString& from, const QString& to, bool replace, Progress& progress)
{
    if (sameCatalogue(from, to))
        throw Error(QStringLiteral("不能把目录复制到它自己：%1").arg(db::shownLocation(to)));
    const auto source = catalogue::CatalogueDatabase::open(from, catalogue::Purpose::Read);
    const auto target = catalogue::CatalogueDatabase::open(to, catalogue::Purpose::Write);
    db::Connection& in = source->connection();
    db::Connection& out = target->connection();

    CopyCount count;
    // The source's rows come from one state of it, the target's change as one.
    db::Transaction snapshot(in, db::Transaction::Kind::Read);
    db::Transaction write(out, db::Transaction::Kind::Write, catalogue::componentTable().name);
    const qint64 components = rowCount(out, catalogue::componentTable());
    const qint64 packages = rowCount(out, catalogue::packageTable());
    if ((components > 0 || packages > 0) && !replace)
        throw Error(
            QStringLiteral("%1 中已有 %2 个器件、%3 个封装，没有复制。要用复制的内容替换它们，请加上 --replace。")
                .arg(out.where())
                .arg(components)
                .arg(packages));
    if (replace) {
        out.execute(QStringLiteral("DELETE FROM %1").arg(catalogue::componentTable().name));
        out.execute(QStringLiteral("DELETE FROM %1").arg(catalogue::packageTable().name));
    }
    count.components = copyTable(in, out, catalogue::componentTable(), progress, QStringLiteral("正在复制器件...%1"));
    count.packages = copyTable(in, out, catalogue::packageTable(), progress, QStringLiteral("正在复制封装...%1"));
    write.commit();
    snapshot.commit();
    progress.setLabel(
        QStringLiteral("已复制 %1 个器件、%2 个封装到%3。").arg(count.components).arg(count.packages).arg(out.where()));
    progress.finished();
    return count;
}

} // namespace korvane::maintenance
