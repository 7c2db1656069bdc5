/*
 * Checks the column enums against the schema's field lists by looking up each listed enumerator's
 * field and comparing its name with a literal.
 */
#include "catalogue/db/Schema.h"

#include <gtest/gtest.h>

namespace db = korvane::db;

// The places the program names columns by are the columns the tables hold there, every one of them.
TEST(SchemaTest, EachColumnsPlaceNamesItsColumn)
{
    using db::ComponentColumn;
    const std::pair<ComponentColumn, const char*> components[]
        = {{ComponentColumn::Type, "E_TYPE"}, {ComponentColumn::Marking, "E_MARKING"},
            {ComponentColumn::Package, "E_PACKAGE"}, {ComponentColumn::Function, "E_FUNCTION"},
            {ComponentColumn::Description, "E_DESCRIPTION"}, {ComponentColumn::Update, "E_UPDATE"}};
    // The loop sees only the pairs listed here, so the equal sizes are what make a field without a
    // pair fail. For components that means six pairs against six fields.
    ASSERT_EQ(std::size(components), db::componentTable().fields.size());
    for (const auto& [column, name] : components)
        EXPECT_EQ(db::componentField(column).name, QLatin1String(name));

    using db::PackageColumn;
    const std::pair<PackageColumn, const char*> packages[]
        = {{PackageColumn::Package, "PACKAGE"}, {PackageColumn::Image, "IMAGE"}, {PackageColumn::Outline, "OUTLINE"}};
    ASSERT_EQ(std::size(packages), db::packageTable().fields.size());
    for (const auto& [column, name] : packages)
        EXPECT_EQ(db::packageField(column).name, QLatin1String(name));
}
