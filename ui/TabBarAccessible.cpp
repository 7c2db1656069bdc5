/*
 * Gives assistive tools a tree for a QTabBar in which the visible tabs come first and the bar's
 * own child widgets follow. The installed factory builds the bar's interface when Qt asks for one;
 * that in turn makes a tab's interface on first request, registers it with QAccessible and keeps
 * its id by tab index. A tab interface holds just the bar and an index, and reads text, state and
 * position from the live bar at each call.
 */
#include "ui/TabBarAccessible.h"

#include <QPointer>
#include <QTabBar>
#include <QWidget>

namespace korvane::ui {

namespace {

// One tab of a tab bar: it has no object of its own.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(QTabBar* bar, int index)
        : m_bar(bar)
        , m_index(index)
    { }

    int index() const { return m_index; }
    QTabBar* tabBar() const { return m_bar; }

    // Tools may keep this interface after the bar is destroyed or tabs are removed, so the methods
    // that read the tab check here first.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            const QString name = m_bar->accessibleTabName(m_index);
            // An explicit accessible name wins; otherwise the shortcut marker is dropped, so
            // "&File" is read as "File".
            return name.isEmpty() ? QString(m_bar->tabText(m_index)).remove(QLatin1Char('&')) : name;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Starts from the bar's state, so a disabled bar makes its tabs disabled too.
        if (const QAccessibleInterface* bar = parent())
            state = bar->state();
        state.selectable = true;
        state.selected = m_index == m_bar->currentIndex();
        // The focus flag copied from the bar stays on the current tab alone.
        state.focused = state.focused && state.selected;
        state.invisible = !m_bar->isTabVisible(m_index);
        state.disabled = state.disabled || !m_bar->isTabEnabled(m_index);
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect area = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(area.topLeft()), area.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_bar->isTabVisible(m_index) && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

QAccessibleInterface* tabBarInterface(const QString& className, QObject* object)
{
    // Qt tries the class names up the inheritance chain, so subclasses of QTabBar arrive here as
    // well.
    if (className != QLatin1String("QTabBar"))
        return nullptr;
    auto* bar = qobject_cast<QTabBar*>(object);
    return bar ? new TabBarAccessible(bar) : nullptr;
}

} // namespace

TabBarAccessible::TabBarAccessible(QTabBar* bar)
    : QAccessibleWidget(bar, QAccessible::PageTabList)
{ }

TabBarAccessible::~TabBarAccessible()
{
    // The tab interfaces have no QObject whose destruction would release them, so they are deleted
    // by id here.
    for (const QAccessible::Id id : std::as_const(m_tabs))
        QAccessible::deleteAccessibleInterface(id);
}

void TabBarAccessible::install()
{
    QAccessible::installFactory(&tabBarInterface);
}

QTabBar* TabBarAccessible::tabBar() const
{
    return static_cast<QTabBar*>(object());
}

QList<int> TabBarAccessible::shownTabs() const
{
    QList<int> shown;
    const QTabBar* bar = tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i))
            shown << i;
    return shown;
}

QAccessibleInterface* TabBarAccessible::tab(int index) const
{
    // The key is the bar's own tab index, not the position among shown tabs, so hiding a tab
    // leaves the other entries right.
    if (const auto known = m_tabs.constFind(index); known != m_tabs.cend())
        return QAccessible::accessibleInterface(*known);
    QAccessibleInterface* made = new TabAccessible(tabBar(), index);
    m_tabs.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The shown tabs, then the bar's own widgets (its scroll buttons).
int TabBarAccessible::childCount() const
{
    return int(shownTabs().size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface* TabBarAccessible::child(int index) const
{
    const QList<int> shown = shownTabs();
    if (index < 0)
        return nullptr;
    // With tabs 0, 1 and 2 and tab 1 hidden, shown is {0, 2}: child 1 is tab 2, and child 2 is the
    // base class's child 0.
    if (index < shown.size())
        return tab(shown[index]);
    return QAccessibleWidget::child(index - int(shown.size()));
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const QList<int> shown = shownTabs();
    // Reverses child(): in that example tab 2 gives 1, while hidden tab 1 is not found and gives
    // -1.
    if (const auto* tabChild = dynamic_cast<const TabAccessible*>(child))
        return tabChild->tabBar() == tabBar() ? int(shown.indexOf(tabChild->index())) : -1;
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : widgetIndex + int(shown.size());
}

} // namespace korvane::ui
