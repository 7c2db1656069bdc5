#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QTabBar;

namespace korvane::ui {

// What assistive tools see of a tab bar: a list of its tabs, leaving out those hidden with
// setTabVisible(false), which Qt's own interface still offers as if they could be chosen.
class TabBarAccessible : public QAccessibleWidget
{
public:
    explicit TabBarAccessible(QTabBar* bar);
    ~TabBarAccessible() override;

    // Makes every tab bar of the application answer through this interface; call once.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QTabBar* tabBar() const;
    QList<int> shownTabs() const;
    QAccessibleInterface* tab(int index) const;

    mutable QHash<int, QAccessible::Id> m_tabs; // by tab index, registered with QAccessible
};

} // namespace korvane::ui
