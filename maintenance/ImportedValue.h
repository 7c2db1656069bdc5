#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <optional>

namespace korvane::dataset {
class Field;
}

namespace korvane::maintenance {

// A value of an exchange file's row (its UTF-8 bytes, null for null) as a post checks and stores
// it in field: what Field::checkedValue gives for the same text, or the same refusal, without a
// copy of a long value in another form. A memo, and a text its column holds, stay in the file's
// bytes (db::Utf8Text), valid while the rows they are in live.
QVariant importedValue(const dataset::Field& field, std::optional<QByteArrayView> utf8);

} // namespace korvane::maintenance
