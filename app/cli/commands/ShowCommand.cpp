#include "app/cli/Output.h"
#include "app/cli/commands/Handlers.h"
#include "core/UserFile.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <algorithm>
#include <optional>

namespace korvane::cli {

int show(const Request& request)
{
    const exchange::Recordset recordset
        = exchange::readRecordsetFile(inputFile(oneFile(request)), exchange::maxFileBytes, Streams::Read);
    std::vector<exchange::Value> names;
    for (const exchange::Column& column : recordset.columns)
        names.emplace_back(column.name);
    print(request.out, rowText(names));
    // Each value shown from the bytes the rows keep, a piece at a time: a long one is never held
    // again in another form, nor whole once more as it is shown.
    constexpr qsizetype piece = 1 << 16;
    QByteArray chunk;
    chunk.reserve(5 * piece);
    for (const auto& row : recordset.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            const std::optional<QByteArrayView> value = row.utf8(i);
            if (!value) {
                exchange::appendShownText(chunk, nullptr, 0);
                continue;
            }
            for (qsizetype at = 0; at < value->size();) {
                // Cut between characters, so that a control character of two bytes shows whole.
                qsizetype end = std::min(at + piece, value->size());
                while (end < value->size() && (static_cast<unsigned char>(value->at(end)) & 0xC0) == 0x80)
                    ++end;
                exchange::appendShownText(chunk, value->data() + at, end - at);
                if (chunk.size() >= piece)
                    writeOut(request.out, chunk);
                at = end;
            }
        }
        chunk += '\n';
        if (chunk.size() >= piece)
            writeOut(request.out, chunk);
    }
    writeOut(request.out, chunk);
    return 0;
}

} // namespace korvane::cli
