/*
 * Keeps an optional package that searches are narrowed to, and shows it in a label. Menu entries
 * change it through choose(), which stores it with set() and then emits chosen(). applied() adds
 * the current package to a search handed to it.
 */
#include "app/pages/PackageNarrowing.h"

#include "catalogue/search/Search.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

namespace korvane::pages {

namespace {

// A package name as a menu entry shows it: an & in it is no shortcut.
QString entryName(QString package)
{
    // Qt menus draw a doubled ampersand as one, so A&B is passed as A&&B.
    return package.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

PackageNarrowing::PackageNarrowing(QLabel& label, QObject* parent)
    : QObject(parent)
    , m_label(label)
{
    m_label.setToolTip(QCoreApplication::translate(
        "korvane::pages::PackageNarrowing", "点浏览，或在搜索框的右键菜单中取消“只看封装”，显示全部封装"));
    set(std::nullopt);
}

search::Search PackageNarrowing::applied(const search::Search& search) const
{
    // With no package set the search comes back unchanged.
    return m_package ? search::narrowedToPackage(search, *m_package) : search;
}

void PackageNarrowing::addRowEntry(QMenu& menu, const QString& package)
{
    // A row without a package still gets the entry, greyed out.
    if (package.isEmpty()) {
        menu.addAction(QCoreApplication::translate("korvane::pages::PackageNarrowing", "只看此封装"))
            ->setEnabled(false);
        return;
    }
    QAction* entry = menu.addAction(
        QCoreApplication::translate("korvane::pages::PackageNarrowing", "只看此封装 %1").arg(entryName(package)));
    entry->setCheckable(true);
    // Set before the connect, so that showing the present state does not count as a choice.
    entry->setChecked(m_package == package);
    // The package is captured by value because the entry is toggled after this call has returned.
    // Unchecking it lifts the narrowing.
    connect(entry, &QAction::toggled, this,
        [this, package](bool checked) { choose(checked ? std::optional<QString>(package) : std::nullopt); });
}

void PackageNarrowing::addSearchBoxEntry(QMenu& menu)
{
    // The box's menu offers a way out of a narrowing, so it gets no entry while none is set.
    if (!m_package)
        return;
    menu.addSeparator();
    QAction* entry = menu.addAction(
        QCoreApplication::translate("korvane::pages::PackageNarrowing", "只看封装 %1").arg(entryName(*m_package)));
    entry->setCheckable(true);
    entry->setChecked(true);
    connect(entry, &QAction::toggled, this, [this](bool checked) {
        if (!checked)
            choose(std::nullopt);
    });
}

void PackageNarrowing::set(const std::optional<QString>& package)
{
    // Updates the state and the label without a signal, which lets the constructor use it too.
    m_package = package;
    m_label.setText(package
                        ? QCoreApplication::translate("korvane::pages::PackageNarrowing", "只看封装 %1").arg(*package)
                        : QString());
    m_label.setVisible(package.has_value());
}

void PackageNarrowing::choose(const std::optional<QString>& package)
{
    set(package);
    // Emitted after set(), so a listener that calls applied() already gets the new package.
    emit chosen();
}

} // namespace korvane::pages
