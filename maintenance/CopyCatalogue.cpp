#include "maintenance/CopyCatalogue.h"

#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/RowsToAdd.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"

#include <QCoreApplication>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::maintenance {

namespace {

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

// The source's rows in the order they were added, from one statement that the source's engine
// streams, each value checked against what the target can hold and given as it is stored: text
// as the source's own bytes.
class CopiedRows final : public db::RowsToAdd
{
public:
    CopiedRows(db::Connection& source, const db::Connection& target, const db::TableDef& table, Progress& progress,
        const QString& label)
        : m_target(target)
        , m_table(table)
        , m_rows(source.prepareBulkRead(
              QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                  .arg(dataset::readableColumns(source.sql(), table), table.name, source.sql().rowid())))
        , m_holds(db::isServer(target.path()) ? ValueTarget::Server : ValueTarget::CatalogueFile)
        , m_progress(progress)
        , m_label(label)
        , m_source(source.where())
    { }

    bool next(std::vector<QVariant>& values) override
    {
        if (!m_rows.step())
            return false;
        const int columns = int(m_table.fields.size());
        values.resize(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const db::FieldDef& field = m_table.fields[std::size_t(c)];
            const QString problem = valueProblem(field, m_rows, c, m_holds);
            if (!problem.isEmpty())
                throw refused(QCoreApplication::translate("korvane::maintenance", "%1的 %2 列%3")
                                  .arg(rowName(m_table, m_rows), field.name, problem));
            QVariant& value = values[std::size_t(c)];
            // A server takes a picture column's content as bytes only, whatever it was stored as.
            if (m_holds == ValueTarget::Server && field.kind == db::FieldKind::Blob && !m_rows.isNull(c)) {
                value = m_rows.blob(c);
            } else if (field.kind != db::FieldKind::Blob && m_rows.holdsText(c)) {
                // Text goes in the source's own bytes, which stay until the rows' next step.
                int length = 0;
                const char* bytes = m_rows.utf8(c, &length);
                value = QVariant::fromValue(db::Utf8Text {QByteArray::fromRawData(bytes, length)});
            } else {
                value = m_rows.value(c);
            }
        }
        if (++m_given % 1000 == 0) {
            m_progress.setLabel(m_label.arg(m_given));
            m_progress.repaint();
        }
        return true;
    }

    void restart() override
    {
        m_rows.reset();
        m_given = 0;
    }

    // What the target did to the row next() gave last, thrown as the copy's failure.
    [[noreturn]] void throwRefusal(const db::Failure& failure) const
    {
        // Left out without a word: which row, and that it was not added.
        if (failure.kind() == db::FailureKind::Dropped)
            throw db::changeDropped(m_target, QCoreApplication::translate("korvane::maintenance", "%1没有加入表 %2")
                                                  .arg(rowName(m_table, m_rows), m_table.name));
        // A rule of the target's table that the row breaks: which row, in the user's words.
        QString reason = failure.message();
        if (reason.endsWith(QCoreApplication::translate("korvane::maintenance", "。")))
            reason.chop(1);
        throw refused(
            QCoreApplication::translate("korvane::maintenance", "%1：%2").arg(rowName(m_table, m_rows), reason));
    }

private:
    // A value the target cannot hold stops the copy, which is then rolled back whole.
    Error refused(const QString& what) const
    {
        return Error(QCoreApplication::translate("korvane::maintenance", "无法复制到%1：%2 中%3。没有复制任何内容。")
                         .arg(m_target.where(), m_source, what));
    }

    const db::Connection& m_target;
    const db::TableDef& m_table;
    db::Statement m_rows;
    ValueTarget m_holds;
    Progress& m_progress;
    QString m_label;
    QString m_source; // where the rows come from, as messages name it
    qint64 m_given = 0;
};

qint64 copyTable(
    db::Connection& source, db::Connection& target, const db::TableDef& table, Progress& progress, const QString& label)
{
    CopiedRows rows(source, target, table, progress, label);
    try {
        return target.addRows(table, rows);
    } catch (const db::Failure& failure) {
        if (failure.kind() != db::FailureKind::Rule && failure.kind() != db::FailureKind::Dropped)
            throw;
        rows.throwRefusal(failure);
    }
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
