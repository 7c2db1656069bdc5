#include "maintenance/CopyCatalogue.h"

#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"

#include <QCoreApplication>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::maintenance {

namespace {

constexpr int rowsAStep = 10000;

qint64 rowCount(db::Connection& connection, const db::TableDef& table)
{
    db::Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table.name));
    return count.step() ? count.int64(0) : 0;
}

// location: a file or a file: URI naming it.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& location)
{
    struct stat status
    { };
    if (::stat(fileNameBytes(sqlite::fileOf(location)).constData(), &status) != 0)
        return std::nullopt;
    return std::pair {status.st_dev, status.st_ino};
}

// One file by any of its names: another spelling, a symbolic link or a hard link.
bool sameCatalogue(const QString& a, const QString& b)
{
    if (db::isServer(a) || db::isServer(b))
        return a == b;
    const auto first = fileIdentity(a);
    return first && first == fileIdentity(b);
}

// The table's rows in the order they were added, a step at a time, so that neither engine has to
// hold them all at once.
qint64 copyTable(
    db::Connection& source, db::Connection& target, const db::TableDef& table, Progress& progress, const QString& label)
{
    QStringList names;
    for (const db::FieldDef& field : table.fields)
        names << field.name;
    const QString rowid = source.sql().rowid();
    db::Statement page = source.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ? ORDER BY %1 LIMIT %4")
                                            .arg(rowid, dataset::readableColumns(source.sql(), table), table.name)
                                            .arg(rowsAStep));
    db::Statement insert = target.prepare(target.sql().insert(table.name, names));
    const int columns = int(table.fields.size());
    const ValueTarget holds = db::isServer(target.path()) ? ValueTarget::Server : ValueTarget::CatalogueFile;
    // A value the target cannot hold stops the copy, which is then rolled back whole.
    const auto refuse = [&](const QString& what) {
        return Error(QCoreApplication::translate("korvane::maintenance", "无法复制到%1：%2 中%3。没有复制任何内容。")
                         .arg(target.where(), source.where(), what));
    };
    qint64 copied = 0;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (bool more = true; more;) {
        more = false;
        page.bindInt64(1, last);
        while (page.step()) {
            more = true;
            last = page.int64(0);
            for (int c = 0; c < columns; ++c) {
                const db::FieldDef& field = table.fields[std::size_t(c)];
                const QString problem = valueProblem(field, page, c + 1, holds);
                if (!problem.isEmpty())
                    throw refuse(QCoreApplication::translate("korvane::maintenance", "%1的 %2 列%3")
                                     .arg(rowName(table, page, 1), field.name, problem));
                // A server takes a picture column's content as bytes only, whatever it was stored as.
                if (holds == ValueTarget::Server && field.kind == db::FieldKind::Blob && !page.isNull(c + 1)) {
                    insert.bindBlob(c + 1, page.blob(c + 1));
                } else if (field.kind != db::FieldKind::Blob && page.holdsText(c + 1)) {
                    // Text goes in the source's own bytes, which stay until the page's next step.
                    int length = 0;
                    const char* bytes = page.utf8(c + 1, &length);
                    insert.bindUtf8(c + 1, QByteArrayView(bytes, length));
                } else {
                    insert.bind(c + 1, page.value(c + 1));
                }
            }
            bool added = false;
            try {
                added = insert.insert().has_value();
            } catch (const db::Failure& failure) {
                // A rule of the target's table that the row breaks: which row, in the user's words.
                if (failure.kind() != db::FailureKind::Rule)
                    throw;
                QString reason = failure.message();
                if (reason.endsWith(QCoreApplication::translate("korvane::maintenance", "。")))
                    reason.chop(1);
                throw refuse(
                    QCoreApplication::translate("korvane::maintenance", "%1：%2").arg(rowName(table, page, 1), reason));
            }
            if (!added)
                throw db::changeDropped(target, QCoreApplication::translate("korvane::maintenance", "%1没有加入表 %2")
                                                    .arg(rowName(table, page, 1), table.name));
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
    if (sameCatalogue(from, to)) {
        if (db::shownLocation(from) == db::shownLocation(to))
            throw Error(QCoreApplication::translate("korvane::maintenance", "不能把目录复制到它自己：%1")
                            .arg(db::shownLocation(to)));
        throw Error(
            QCoreApplication::translate("korvane::maintenance", "不能把目录复制到它自己：%1 与 %2 是同一个目录。")
                .arg(db::shownLocation(from), db::shownLocation(to)));
    }
    const auto source = catalogue::CatalogueDatabase::open(from, catalogue::Purpose::Read);
    // A target that is missing is made whole before anyone sees it: a copy that fails or is
    // killed leaves none.
    const auto target = catalogue::CatalogueDatabase::openToFill(to);
    db::Connection& in = source->connection();
    db::Connection& out = target->connection();
    const QString where = out.where();

    CopyCount count;
    // The source's rows come from one state of it, the target's change as one.
    db::Transaction snapshot(in, db::Transaction::Kind::Read);
    const std::unique_ptr<db::Transaction> write = target->beginFill();
    const qint64 components = rowCount(out, db::componentTable());
    const qint64 packages = rowCount(out, db::packageTable());
    if ((components > 0 || packages > 0) && !replace)
        throw Error(QCoreApplication::translate("korvane::maintenance",
            "%1 中已有 %2 个器件、%3 个封装，没有复制。要用复制的内容替换它们，请加上 --replace。")
                        .arg(where)
                        .arg(components)
                        .arg(packages));
    if (replace) {
        // A trigger may keep rows without an error, which deleteAll refuses: the copy would be
        // mixed with them.
        for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()})
            out.deleteAll(table->name);
    }
    count.components = copyTable(in, out, db::componentTable(), progress,
        QCoreApplication::translate("korvane::maintenance", "正在复制器件...%1"));
    count.packages = copyTable(in, out, db::packageTable(), progress,
        QCoreApplication::translate("korvane::maintenance", "正在复制封装...%1"));
    write->commit();
    if (!target->place())
        throw Error(QCoreApplication::translate("korvane::maintenance",
            "无法复制到%1：复制期间其他程序在那里建立了目录文件，它没有被改动。没有复制任何内容。")
                        .arg(where));
    snapshot.commit();
    progress.setLabel(QCoreApplication::translate("korvane::maintenance", "已复制 %1 个器件、%2 个封装到%3。")
                          .arg(count.components)
                          .arg(count.packages)
                          .arg(where));
    progress.finished();
    return count;
}

} // namespace korvane::maintenance
