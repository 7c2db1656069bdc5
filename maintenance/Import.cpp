#include "maintenance/Import.h"

#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/RowsToMerge.h"
#include "catalogue/db/Schema.h"
#include "core/FileName.h"
#include "maintenance/ImportedValue.h"
#include "maintenance/Progress.h"
#include "maintenance/csv/CsvReader.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <QCoreApplication>
#include <exception>

// Merging an exchange file into the component table: a row whose (type, marking) is not there yet
// is added, the first of each pair in the file's order, by the engine's own merge
// (db::Connection::mergeRows) under the table's write lock, so that a pair another program adds
// meanwhile is not added twice. What is the same on every engine is here: the file's rows as a
// post checks them, the progress, the snapshot following the rows added, and whose fault a
// failure was. A table dataset left closed holds no snapshot to follow (korvane-cli shows no
// table): its order, every key and rowid of the table, is then never read, so that the import
// costs what the file holds rather than what the catalogue does.
namespace korvane::maintenance {

namespace {

using db::ComponentColumn;

// After a failure, the first row current again; rows the command had written and then lost to a
// rollback must not stay in the snapshot, which is read again. Neither takes the failure's place:
// a table that cannot be read again (its server gone) stays closed.
void backToFirstRow(dataset::TableDataset& table, const db::WriteBatch& batch) noexcept
{
    try {
        if (batch.lostWork()) {
            table.close();
            table.open();
        }
        table.first();
    } catch (...) { }
}

// The file's rows as the merge takes them: checked as a post would check them, the label and the
// bar following the merge, and each row added joining the end of the snapshot as a posted one
// does, the counters following.
class FileRows final : public db::RowsToMerge
{
public:
    FileRows(dataset::TableDataset& table, const exchange::Recordset& file, const QString& fileName, Progress& progress)
        : m_table(table)
        , m_following(table.active())
        , m_file(file)
        , m_fileName(fileName)
        , m_progress(progress)
        // Translated once, not once a row.
        , m_importing(QCoreApplication::translate("korvane::maintenance", "正在导入数据...%1"))
    { }

    std::size_t size() const override { return m_file.rows.size(); }
    QByteArrayView type(std::size_t row) const override { return text(row, ComponentColumn::Type); }
    QByteArrayView marking(std::size_t row) const override { return text(row, ComponentColumn::Marking); }

    // The failure a post of the row would give is thrown.
    void values(std::size_t row, std::vector<QVariant>& into) override
    {
        const exchange::Row fileRow = m_file.rows[row];
        const int columns = m_table.fieldCount();
        if (fileRow.size() < std::size_t(columns))
            throw Error(
                QCoreApplication::translate("korvane::maintenance", "文件 %1 只有 %2 列，而一条器件记录有 %3 列")
                    .arg(shownFileName(m_fileName))
                    .arg(fileRow.size())
                    .arg(columns));
        into.resize(std::size_t(columns));
        for (int i = 0; i < columns; ++i)
            into[std::size_t(i)] = importedValue(m_table.fields(i), fileRow.utf8(std::size_t(i)));
    }

    void reached(std::size_t row) override { m_progress.setCountLabel(m_importing, row + 1); }
    void passed(std::size_t row) override { m_progress.setBar(percent(double(row + 1), double(size()))); }
    void showNow() override { m_progress.repaint(); }

    void added(std::int64_t rowid, const QVariant& type, const QVariant& marking) override
    {
        if (m_following) {
            m_table.appendWritten(rowid, [&](int field) {
                return field == int(ComponentColumn::Type)      ? heldText(type)
                       : field == int(ComponentColumn::Marking) ? heldText(marking)
                                                                : QVariant();
            });
        } else {
            // Other datasets of the connection still learn that their snapshots are stale.
            m_table.connection().noteWrite(m_table.table().name);
        }
        m_progress.rowsChanged();
    }

private:
    // A value as the snapshot keeps it: the text of one still in the file's bytes.
    static QVariant heldText(const QVariant& value)
    {
        if (value.typeId() != qMetaTypeId<db::Utf8Text>())
            return value;
        return QString::fromUtf8(static_cast<const db::Utf8Text*>(value.constData())->bytes);
    }

    QByteArrayView text(std::size_t row, ComponentColumn column) const
    {
        return m_file.rows[row].utf8(std::size_t(column)).value_or(QByteArrayView());
    }

    dataset::TableDataset& m_table;
    const bool m_following;
    const exchange::Recordset& m_file;
    const QString& m_fileName;
    Progress& m_progress;
    QString m_importing;
};

// A CSV file's values as the merge would check them, each refusal naming its line: the file is
// refused before it adds a row, as a damaged exchange file is.
void checkCsvValues(dataset::TableDataset& table, const FileToImport& file, const QString& fileName)
{
    const exchange::Rows& rows = file.recordset.rows;
    const int columns = table.fieldCount();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const exchange::Row row = rows[r];
        try {
            for (int i = 0; i < columns; ++i)
                importedValue(table.fields(i), row.utf8(std::size_t(i)));
        } catch (const Error& error) {
            throw ImportFailed(
                csv::faultAtLine(fileName, file.rowLines[r], error.message()), ImportFailed::Cause::Content);
        }
    }
}

// What a failure of an import is to the caller: ImportFailed, with whose fault it was.
ImportFailed importFailure(const std::exception_ptr& failure, const QString& fileName)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ImportFailed& known) {
        return known;
    } catch (const Error& error) {
        const auto* engine = dynamic_cast<const db::Failure*>(&error);
        const ImportFailed::Cause cause = dynamic_cast<const UnreadableFile*>(&error) ? ImportFailed::Cause::File
                                          : engine && engine->kind() != db::FailureKind::Rule
                                              ? ImportFailed::Cause::Catalogue
                                              : ImportFailed::Cause::Content;
        return ImportFailed(error.message(), cause);
    } catch (const std::bad_alloc&) {
        return ImportFailed(QCoreApplication::translate("korvane::maintenance", "内存不足，无法导入文件 %1")
                                .arg(shownFileName(fileName)),
            ImportFailed::Cause::Other);
    } catch (const std::exception& error) {
        return ImportFailed(QString::fromLocal8Bit(error.what()), ImportFailed::Cause::Other);
    }
}

} // namespace

FileToImport readImportFile(const QString& fileName, FileFormat format, Streams streams)
{
    try {
        FileToImport file;
        if (format == FileFormat::Csv) {
            csv::CsvTable table = csv::readCsvFile(fileName, exchange::componentColumns(), streams);
            file.recordset = std::move(table.recordset);
            file.rowLines = std::move(table.rowLines);
            file.ignoredColumns = std::move(table.unknownColumns);
        } else {
            file.recordset = exchange::readRecordsetFile(fileName, exchange::maxFileBytes, streams);
        }
        return file;
    } catch (...) {
        throw importFailure(std::current_exception(), fileName);
    }
}

int importRows(dataset::TableDataset& table, const FileToImport& imported, const QString& fileName, Progress& progress)
{
    int added = 0;
    const bool following = table.active();
    const exchange::Recordset& file = imported.recordset;
    try {
        table.checkBrowseMode();
        if (!imported.rowLines.empty())
            checkCsvValues(table, imported, fileName);
        dataset::ControlsDisabled quiet(table);
        // Room for a batch's pages: a spilling cache would lock other programs out of reading.
        const auto tuning = table.connection().tuneFor(32, 0);
        db::WriteBatch batch(table.connection(), table.table().name);
        if (following)
            table.reserveAppends(file.rows.size());
        try {
            if (!file.rows.empty()) {
                FileRows rows(table, file, fileName, progress);
                added = table.connection().mergeRows(table.table(), rows, batch);
            }
            if (following)
                table.first();
            batch.commit();
            // Said only once the rows are in the catalogue for good.
            QString result = QCoreApplication::translate("korvane::maintenance", "导入新数据%1条").arg(added);
            if (!imported.ignoredColumns.isEmpty())
                result += QCoreApplication::translate("korvane::maintenance", "（忽略了不认识的列：%1）")
                              .arg(imported.ignoredColumns.join(
                                  QCoreApplication::translate("korvane::maintenance", "、")));
            progress.setLabel(result);
            progress.rowsChanged();
        } catch (const std::exception& error) {
            // The row being appended when the failure struck is dropped; those before it stay,
            // unless the catalogue is damaged, which is written no further.
            table.cancel();
            batch.end(!db::isDamage(error));
            if (following)
                backToFirstRow(table, batch);
            throw;
        }
    } catch (...) {
        progress.finished();
        throw importFailure(std::current_exception(), fileName);
    }
    progress.finished();
    return added;
}

int importFile(dataset::TableDataset& table, const QString& fileName, Progress& progress, Streams streams)
{
    FileToImport file;
    try {
        file = readImportFile(fileName, formatOfName(fileName), streams);
    } catch (...) {
        progress.finished();
        throw;
    }
    return importRows(table, file, fileName, progress);
}

} // namespace korvane::maintenance
