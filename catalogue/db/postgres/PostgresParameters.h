#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvane::postgres {

// The values bound to a statement's parameters ($1, $2, ...), kept in the arrays libpq sends:
// numbers and text in the text format, blobs in the binary one, null until bound.
class StatementParameters
{
public:
    StatementParameters() = default;
    explicit StatementParameters(int count)
        : m_values(std::size_t(count))
        , m_null(std::size_t(count), true)
        , m_binary(std::size_t(count), 0)
    { }

    void bindInt64(int index, std::int64_t value) { set(index, QByteArray::number(qlonglong(value)), false); }
    void bindText(int index, const QString& text) { set(index, text.toUtf8(), false); }
    // Copied: libpq reads a parameter in the text format up to its NUL, which the bytes given
    // need not have.
    void bindUtf8(int index, QByteArrayView utf8) { set(index, utf8.toByteArray(), false); }
    // For a parameter of a text type: its binary format is the text's bytes as they stand, which
    // are not copied and stay where they are until the parameter is bound again or cleared.
    void bindTextInPlace(int index, QByteArrayView utf8)
    {
        set(index, utf8.isEmpty() ? QByteArray("") : QByteArray::fromRawData(utf8.data(), utf8.size()), true);
    }
    void bindBlob(int index, const QByteArray& bytes) { set(index, bytes, true); }
    void bindNull(int index)
    {
        check(index);
        m_null[std::size_t(index - 1)] = true;
    }
    // Every parameter null again, as a statement is after its reset.
    void clear() { std::fill(m_null.begin(), m_null.end(), true); }

    // What libpq takes, valid until a parameter is bound again.
    struct Arrays
    {
        int count;
        std::vector<const char*> values;
        std::vector<int> lengths;
        const int* formats;
    };
    Arrays arrays() const
    {
        Arrays arrays {int(m_values.size()), std::vector<const char*>(m_values.size()),
            std::vector<int>(m_values.size()), m_binary.data()};
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            arrays.values[i] = m_null[i] ? nullptr : m_values[i].constData();
            arrays.lengths[i] = int(m_values[i].size());
        }
        return arrays;
    }

private:
    void check(int index) const
    {
        if (index < 1 || std::size_t(index) > m_values.size())
            throw Error(QCoreApplication::translate("korvane::postgres", "语句没有第 %1 个参数").arg(index));
    }
    void set(int index, QByteArray bytes, bool binary)
    {
        check(index);
        m_values[std::size_t(index - 1)] = std::move(bytes);
        m_null[std::size_t(index - 1)] = false;
        m_binary[std::size_t(index - 1)] = binary ? 1 : 0;
    }

    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<int> m_binary;
};

} // namespace korvane::postgres
