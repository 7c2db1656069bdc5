#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QLabel;
class QMenu;
namespace korvane::search {
class Search;
}

namespace korvane::pages {

// The lookup's narrowing of the listed rows to one package. It is chosen from the grid's context
// menu on a row ("只看此封装 SOT-23"), shows beside the search box while it is on, and is taken off
// by the checked entry that names it in the search box's menu, or by Browse. While it is on, every
// search lists only the rows whose package the name matches as a LIKE pattern, compared as the
// search compares its text: letter case aside, % and _ wildcards.
class PackageNarrowing : public QObject
{
    Q_OBJECT

public:
    // label: shows the narrowing while it is on, and is hidden while it is off.
    PackageNarrowing(QLabel& label, QObject* parent);

    const std::optional<QString>& package() const { return m_package; }
    // The search, narrowed to the package while the narrowing is on.
    search::Search applied(const search::Search& search) const;

    // The grid's entry for a row of this package (none, for an empty or null one: the entry is
    // disabled); checked while it is the package narrowed to, when it takes the narrowing off.
    void addRowEntry(QMenu& menu, const QString& package);
    // The search box's entry while the narrowing is on: checked; unchecked, it takes it off.
    void addSearchBoxEntry(QMenu& menu);

    // Off, for Browse, which shows the whole table itself.
    void takeOff() { set(std::nullopt); }

signals:
    // An entry turned the narrowing on, off or to another package: the listed rows are to follow.
    void chosen();

private:
    void set(const std::optional<QString>& package);
    void choose(const std::optional<QString>& package);

    QLabel& m_label;
    std::optional<QString> m_package;
};

} // namespace korvane::pages
