#include "maintenance/OrderedExport.h"

#include "catalogue/dataset/Dataset.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"
#include "core/WorkerPool.h"
#include "maintenance/FileFormat.h"
#include "maintenance/StoredValues.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace korvane::maintenance {

namespace {

constexpr std::size_t rowsAChunk = 1024;
constexpr std::size_t chunksAhead = 2; // per reader, so that memory stays bounded

struct Chunk
{
    QByteArray bytes;
    std::exception_ptr failure;
};

// What one reader has made and the writer has not taken yet.
class ChunkQueue
{
public:
    // False when the writer has given up.
    bool push(Chunk chunk, const std::atomic<bool>& stop)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_chunks.size() < chunksAhead || stop; });
        if (stop)
            return false;
        m_chunks.push_back(std::move(chunk));
        m_ready.notify_one();
        return true;
    }
    Chunk pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_chunks.empty(); });
        Chunk chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_room.notify_one();
        return chunk;
    }
    void wake()
    {
        std::lock_guard lock(m_mutex);
        m_room.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Chunk> m_chunks;
};

} // namespace

ExchangeRows::ExchangeRows(ComponentWriter& writer)
    : m_writer(writer)
    , m_values(db::componentTable().fields.size())
    , m_changed(db::componentTable().fields.size())
{ }

void ExchangeRows::write(const db::Statement& row)
{
    for (std::size_t c = 0; c < m_values.size(); ++c)
        m_values[c] = exchangeBytes(row, int(c), m_changed[c]);
    m_writer.writeRow(m_values);
}

exchange::Value fileValue(db::Statement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

namespace {

// As much of the file as the engine maps.
constexpr qint64 wholeFileMiB = qint64(1) << 20;

// One reader: its own connection, and every readers-th chunk of the order.
void readChunks(const db::Connection& main, const dataset::RowList& rows, std::size_t first, std::size_t step,
    FileFormat format, ChunkQueue& queue, const std::atomic<bool>& stop)
{
    std::size_t chunkStart = first * rowsAChunk;
    try {
        const std::unique_ptr<db::Connection> connection = main.openAnother(db::Connection::Mode::OpenExisting);
        // The rows' pages are read where the file is mapped, once for all the readers: a read of
        // its own for each page a row is on, all over the file, cost more than the rest of the
        // export together.
        const auto tuning = connection->tuneFor(2, wholeFileMiB);
        db::Transaction snapshot(*connection, db::Transaction::Kind::Read);
        const db::TableDef& table = db::componentTable();
        const db::Dialect& sql = connection->sql();
        db::Statement read(*connection, dataset::rowByRowid(sql, table, dataset::readableColumns(sql, table)));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // What the writer writes before the rows is left out with the first chunk's clearing.
        const std::unique_ptr<ComponentWriter> writer = componentWriter(format, buffer);
        ExchangeRows written(*writer);
        for (; chunkStart < rows.size() && !stop; chunkStart += step * rowsAChunk) {
            buffer.buffer().clear();
            buffer.seek(0);
            const std::size_t end = std::min(rows.size(), chunkStart + rowsAChunk);
            for (std::size_t i = chunkStart; i < end; ++i) {
                read.bindInt64(1, rows[i].rowid);
                // Every reader sees the state the order was read in: a row it lists is there.
                if (!read.step())
                    throw db::unreadableRow(*connection, table.name, rows[i].rowid);
                written.write(read);
                read.reset();
            }
            writer->flush();
            if (!queue.push({buffer.data(), {}}, stop))
                return;
        }
        snapshot.commit();
    } catch (...) {
        queue.push({{}, std::current_exception()}, stop);
    }
}

} // namespace

bool readersShareOneState(db::Connection& connection)
{
    if (db::isServer(connection.path()) || connection.inTransaction())
        return false;
    db::Statement mode(connection, QStringLiteral("PRAGMA journal_mode"));
    return mode.step() && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
}

void writeRowsInOrder(dataset::Dataset& dataset, QIODevice& out, int readers, FileFormat format)
{
    db::Connection& connection = dataset.connection();
    // While this read transaction holds its lock no one can commit, so every reader that starts
    // meanwhile sees the same state of the file, the one the order is read in.
    db::Transaction hold(connection, db::Transaction::Kind::Read);
    {
        db::Statement lock(
            connection, dataset::rowByRowid(connection.sql(), db::componentTable(), QStringLiteral("count(*)")));
        lock.bindInt64(1, 0);
        lock.step();
    }
    dataset::RowList fresh;
    const dataset::RowList& rows = dataset.rowsInThisState(fresh);
    const std::size_t chunks = (rows.size() + rowsAChunk - 1) / rowsAChunk;
    const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(readers), chunks));
    std::vector<ChunkQueue> queues(threads);
    std::atomic<bool> stop = false;
    std::vector<WorkerPool::Job<void>> workers;
    const auto giveUp = [&] {
        stop = true;
        for (ChunkQueue& queue : queues)
            queue.wake();
    };
    try {
        for (std::size_t t = 0; t < threads; ++t)
            workers.push_back(WorkerPool::shared().run(
                [&, t] { readChunks(connection, rows, t, threads, format, queues[t], stop); }));
        for (std::size_t k = 0; k < chunks; ++k) {
            Chunk chunk = queues[k % threads].pop();
            if (chunk.failure)
                std::rethrow_exception(chunk.failure);
            if (!exchange::writeWhole(out, chunk.bytes))
                throw Error(
                    QCoreApplication::translate("korvane::maintenance", "无法写入交换文件：%1").arg(out.errorString()));
        }
    } catch (...) {
        giveUp();
        throw;
    }
    for (auto& worker : workers)
        worker.result();
    hold.commit();
}

} // namespace korvane::maintenance
