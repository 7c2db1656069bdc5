/*
 * Draws a row of record buttons and turns a mouse click, the Space key or a call to click() into
 * one operation on the linked dataset. These routes meet in act(), which commits pending text,
 * runs perform() under the error report, refreshes the buttons and then emits clicked. The data
 * link also calls updateButtons(), which works out the enabled states afresh from the dataset. A
 * NavigateButton's value is the index into m_buttons and the name and hint tables, while m_visible
 * holds the shown buttons in enum order and drives the layout, the size hint and the arrow keys.
 */
#include "ui/DbNavigator.h"

#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/Dataset.h"
#include "ui/DataLink.h"
#include "ui/Dialogs.h"
#include "ui/ErrorReport.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace korvane::ui {

using dataset::Dataset;

namespace {

// Object names, indexed by the NavigateButton value, so the order here must follow the enum.
const char* const buttonNames[DbNavigator::buttonCount]
    = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};

// The same order as the enum again; updateHints() takes an entry from here when the caller gave no
// hint for that button.
const char* const defaultHints[DbNavigator::buttonCount] = {"First record", "Prior record", "Next record",
    "Last record", "Insert record", "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};

// Casts 0 to buttonCount - 1 to the enum, which holds as long as its values run from zero without
// gaps and buttonCount matches their number.
QList<NavigateButton> allButtons()
{
    QList<NavigateButton> buttons;
    for (int i = 0; i < DbNavigator::buttonCount; ++i)
        buttons << NavigateButton(i);
    return buttons;
}

// A bevelled button with its glyph drawn to its size, so the row scales with the navigator.
class NavigatorButton : public QAbstractButton
{
public:
    NavigatorButton(NavigateButton kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        // The classic navigator never takes the focus, so a grid keeps its cell while a button is pressed.
        setFocusPolicy(Qt::NoFocus);
        // The name lets a button be found with findChild() or picked out in a style sheet.
        setObjectName(QLatin1String(buttonNames[int(kind)]));
        if (kind == NavigateButton::Prior || kind == NavigateButton::Next)
            setAutoRepeat(true);
    }

    QSize sizeHint() const override { return {25, 25}; }
    void setFocusMark(bool mark)
    {
        // showFocus() sets the mark on every button at each change, so unchanged buttons skip the
        // repaint.
        if (mark != m_focusMark) {
            m_focusMark = mark;
            update();
        }
    }

protected:
    // Paints the bevel first without antialiasing, so its one-pixel lines stay sharp, then the
    // glyph with it, and the focus rectangle on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        const QPalette& pal = palette();
        const bool sunken = isDown();
        painter.fillRect(r, pal.color(QPalette::Button));
        // Pressing swaps the light and shadow edges, which makes the raised button look sunken.
        const QColor outerLight = sunken ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light);
        const QColor outerDark = sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow);
        const QColor innerDark = pal.color(QPalette::Dark);
        painter.setPen(outerLight);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the light edges, so the bottom-left and top-right corners take this colour.
        painter.setPen(outerDark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(innerDark);
        if (sunken) {
            painter.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
            painter.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
        } else {
            painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
            painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
        }

        // The glyph takes 42 per cent of the shorter side, rounded down, and at least 7: a 25 by
        // 25 button gives 10.5, so 10, while a height of 14 gives 5 and is raised to 7.
        const double side = std::max(7.0, std::floor(std::min(r.width(), r.height()) * 0.42));
        // Taken from a QRectF to keep the half pixel: 25 wide gives 12.5, where QRect::center()
        // would give 12.
        QPointF centre = QRectF(r).center();
        if (sunken)
            centre += QPointF(1, 1);
        painter.setRenderHint(QPainter::Antialiasing);
        // The glyph is button text, in the palette's colour for the button's state, so that it
        // shows on any palette. A disabled one is etched: a light copy below and to its right.
        if (!isEnabled())
            drawGlyph(painter, centre + QPointF(1, 1), side, pal.color(QPalette::Disabled, QPalette::Light));
        drawGlyph(painter, centre, side,
            pal.color(isEnabled() ? pal.currentColorGroup() : QPalette::Disabled, QPalette::ButtonText));
        if (m_focusMark) {
            // Antialiasing would blur the one-pixel dots.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(pal.color(QPalette::ButtonText), 1, Qt::DotLine));
            // The outline of a one-pixel pen reaches one pixel beyond the rectangle's width and
            // height, so -4 on the far sides leaves the same 3 pixels as on the near ones.
            painter.drawRect(r.adjusted(3, 3, -4, -4));
        }
    }

private:
    // Draws the glyph for m_kind in a square of side s around c. The caller picks the ink, so a
    // disabled button can draw the same shape twice with an offset.
    void drawGlyph(QPainter& painter, QPointF c, double s, const QColor& ink) const
    {
        // Stroke sizes follow the glyph but have a floor, so small buttons stay legible: s = 10
        // gives h = 5, bar about 1.67 and thick = 2.
        const double h = s / 2;
        const double bar = std::max(1.5, s / 6);
        const double thick = std::max(2.0, s / 5);
        auto triangle = [&](QPointF a, QPointF b, QPointF d) {
            QPainterPath path;
            path.moveTo(a);
            path.lineTo(b);
            path.lineTo(d);
            path.closeSubpath();
            painter.fillPath(path, ink);
        };
        QPen pen(ink, thick, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        switch (m_kind) {
        case NavigateButton::First:
            // The bar stands on the left edge and the triangle's tip ends where the bar does, at
            // c.x - h + bar; Last mirrors this on the right.
            painter.fillRect(QRectF(c.x() - h, c.y() - h, bar, s), ink);
            triangle({c.x() + h * 0.8, c.y() - h}, {c.x() + h * 0.8, c.y() + h}, {c.x() - h + bar, c.y()});
            break;
        case NavigateButton::Prior:
            triangle({c.x() + h * 0.5, c.y() - h}, {c.x() + h * 0.5, c.y() + h}, {c.x() - h * 0.5, c.y()});
            break;
        case NavigateButton::Next:
            triangle({c.x() - h * 0.5, c.y() - h}, {c.x() - h * 0.5, c.y() + h}, {c.x() + h * 0.5, c.y()});
            break;
        case NavigateButton::Last:
            painter.fillRect(QRectF(c.x() + h - bar, c.y() - h, bar, s), ink);
            triangle({c.x() - h * 0.8, c.y() - h}, {c.x() - h * 0.8, c.y() + h}, {c.x() + h - bar, c.y()});
            break;
        case NavigateButton::Insert:
            painter.fillRect(QRectF(c.x() - h, c.y() - thick / 2, s, thick), ink);
            painter.fillRect(QRectF(c.x() - thick / 2, c.y() - h, thick, s), ink);
            break;
        case NavigateButton::Delete:
            painter.fillRect(QRectF(c.x() - h, c.y() - thick / 2, s, thick), ink);
            break;
        case NavigateButton::Edit:
            triangle({c.x() - h, c.y() + h * 0.6}, {c.x() + h, c.y() + h * 0.6}, {c.x(), c.y() - h * 0.7});
            break;
        case NavigateButton::Post: {
            painter.setPen(pen);
            QPainterPath tick;
            tick.moveTo(c.x() - h, c.y());
            tick.lineTo(c.x() - h * 0.25, c.y() + h * 0.7);
            tick.lineTo(c.x() + h, c.y() - h * 0.8);
            painter.drawPath(tick);
            break;
        }
        case NavigateButton::Cancel:
            painter.setPen(pen);
            painter.drawLine(QPointF(c.x() - h * 0.8, c.y() - h * 0.8), QPointF(c.x() + h * 0.8, c.y() + h * 0.8));
            painter.drawLine(QPointF(c.x() - h * 0.8, c.y() + h * 0.8), QPointF(c.x() + h * 0.8, c.y() - h * 0.8));
            break;
        case NavigateButton::Refresh: {
            // A thinner line than the tick and cross use, with flat caps so the stroke does not
            // run past the arc's ends into the arrow head.
            pen.setWidthF(std::max(1.5, s / 7));
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const QRectF circle(c.x() - h * 0.85, c.y() - h * 0.85, h * 1.7, h * 1.7);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This one starts at twelve and runs 270 degrees by way of nine and six to three,
            // leaving the upper right quarter open.
            painter.drawArc(circle, 90 * 16, 270 * 16);
            // the arrow head at the open end of the arc, pointing along it
            const QPointF tip(c.x(), c.y() - h * 0.85);
            triangle({tip.x() + h * 0.55, tip.y()}, {tip.x() - h * 0.1, tip.y() - h * 0.5},
                {tip.x() - h * 0.1, tip.y() + h * 0.5});
            break;
        }
        }
    }

    NavigateButton m_kind;
    bool m_focusMark = false;
};

} // namespace

DbNavigator::DbNavigator(QWidget* parent)
    : QWidget(parent)
    , m_visible(allButtons())
{
    for (int i = 0; i < buttonCount; ++i) {
        // The navigator is the parent, so Qt deletes the buttons with it and m_buttons needs no
        // cleanup.
        auto* navigatorButton = new NavigatorButton(NavigateButton(i), this);
        m_buttons[std::size_t(i)] = navigatorButton;
        // i is captured by value because the loop variable is gone by the time a click arrives.
        connect(navigatorButton, &QAbstractButton::clicked, this, [this, i] { act(NavigateButton(i)); });
    }
    // A tab stop of its own, as the classic navigator is; its buttons never take the focus.
    setFocusPolicy(Qt::TabFocus);
    updateHints();
    updateButtons();
}

DbNavigator::~DbNavigator() = default;

void DbNavigator::setDataSource(dataset::DataSource* source)
{
    // The handlers given all lead to updateButtons(), since it reads the whole state again
    // whichever change is announced.
    if (m_link.link(source, this,
            {&DbNavigator::updateButtons, &DbNavigator::updateButtons, &DbNavigator::updateButtons,
                &DbNavigator::updateButtons, nullptr}))
        updateButtons();
}

dataset::DataSource* DbNavigator::dataSource() const
{
    return m_link.source();
}

Dataset* DbNavigator::dataset() const
{
    return m_link.dataset();
}

QAbstractButton* DbNavigator::button(NavigateButton which) const
{
    return m_buttons[std::size_t(which)];
}

void DbNavigator::setVisibleButtons(const QList<NavigateButton>& buttons)
{
    // Walking allButtons() instead of the argument puts the result in enum order and drops
    // duplicates: Last, First, First becomes First, Last.
    m_visible.clear();
    for (NavigateButton which : allButtons())
        if (buttons.contains(which))
            m_visible << which;
    for (NavigateButton which : allButtons())
        button(which)->setVisible(m_visible.contains(which));
    // The keyboard mark must not stay on a hidden button. With nothing visible it keeps its old
    // value, and keyPressEvent() copes by finding no index for it.
    if (!m_visible.isEmpty() && !m_visible.contains(m_focusedButton))
        setFocusedButton(m_visible.constFirst());
    // Hiding a button does not resize the navigator, so no resize event would place the rest
    // again. The size hint depends on the number shown, hence updateGeometry().
    layoutButtons();
    updateGeometry();
}

QList<NavigateButton> DbNavigator::visibleButtons() const
{
    return m_visible;
}

void DbNavigator::setHints(const QStringList& hints)
{
    m_hints = hints;
    updateHints();
}

void DbNavigator::setShowHints(bool show)
{
    m_showHints = show;
    updateHints();
}

void DbNavigator::setReadOnlyNotice(const QString& notice)
{
    m_readOnlyNotice = notice;
    // The notice affects both the tool tips and the enabled states, so both are brought up to
    // date.
    updateHints();
    updateButtons();
}

namespace {

// The actions a read-only notice refuses. updateButtons() disables the same three through its
// changeable flag, so a change here needs one there too.
bool changesData(NavigateButton which)
{
    return which == NavigateButton::Insert || which == NavigateButton::Delete || which == NavigateButton::Edit;
}

} // namespace

void DbNavigator::updateHints()
{
    for (int i = 0; i < buttonCount; ++i) {
        // A missing or empty hint falls back to the standard one.
        const QString hint
            = i < m_hints.size() && !m_hints[i].isEmpty() ? m_hints[i] : QString::fromLatin1(defaultHints[i]);
        // A disabled button says why it is, hints shown or not.
        const bool refused = !m_readOnlyNotice.isEmpty() && changesData(NavigateButton(i));
        // The notice wins over the hint and ignores m_showHints; with hints off and no notice the
        // tool tip is cleared.
        m_buttons[std::size_t(i)]->setToolTip(refused ? m_readOnlyNotice : m_showHints ? hint : QString());
        // A button shows only a glyph; a screen reader says the hint's words, shown or not.
        m_buttons[std::size_t(i)]->setAccessibleName(hint);
    }
}

void DbNavigator::updateButtons()
{
    // Each flag starts from active, which is false for a null dataset, so the calls behind it are
    // not reached without one. While a row is edited the moves stay available, Post and Cancel
    // come on, and Insert, Delete, Edit and Refresh go off. An open table without rows still
    // allows Insert but not Delete or Edit.
    Dataset* data = dataset();
    const bool active = data && data->active();
    const bool editing = active && data->isEditing();
    const bool browsing = active && !editing;
    const bool changeable = browsing && m_readOnlyNotice.isEmpty();
    const bool hasRows = active && data->recordCount() > 0;
    const bool upEnabled = active && !data->bof();
    const bool downEnabled = active && !data->eof();
    auto enable = [this](NavigateButton which, bool on) { button(which)->setEnabled(on); };
    enable(NavigateButton::First, upEnabled);
    enable(NavigateButton::Prior, upEnabled);
    enable(NavigateButton::Next, downEnabled);
    enable(NavigateButton::Last, downEnabled);
    enable(NavigateButton::Insert, changeable);
    enable(NavigateButton::Delete, changeable && hasRows);
    enable(NavigateButton::Edit, changeable && hasRows);
    enable(NavigateButton::Post, editing);
    enable(NavigateButton::Cancel, editing);
    enable(NavigateButton::Refresh, browsing);
}

void DbNavigator::layoutButtons()
{
    const int count = int(m_visible.size());
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return;
    // Shares out the whole width, giving the leftover pixels to the first buttons: 103 pixels for
    // 4 buttons is 25 each with 3 spare, so 26, 26, 26 and 25.
    const int width = this->width() / count;
    const int spare = this->width() - width * count;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        const int w = width + (i < spare ? 1 : 0);
        button(m_visible[i])->setGeometry(x, 0, w, height());
        x += w;
    }
}

void DbNavigator::resizeEvent(QResizeEvent*)
{
    layoutButtons();
}

void DbNavigator::setFocusedButton(NavigateButton which)
{
    m_focusedButton = which;
    // The choice is remembered without the focus too, but the mark is drawn only while the
    // navigator has it.
    showFocus(hasFocus());
}

void DbNavigator::showFocus(bool show)
{
    // The cast holds because the constructor fills m_buttons with NavigatorButton objects and
    // nothing else writes to it.
    for (NavigateButton which : allButtons())
        static_cast<NavigatorButton*>(button(which))->setFocusMark(show && which == m_focusedButton);
}

void DbNavigator::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    showFocus(true);
}

void DbNavigator::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    showFocus(false);
}

void DbNavigator::keyPressEvent(QKeyEvent* event)
{
    // The index is -1 when no button is visible, and the keys below then do nothing. The arrows
    // stop at either end instead of wrapping round.
    const int at = int(m_visible.indexOf(m_focusedButton));
    switch (event->key()) {
    case Qt::Key_Left:
        if (at > 0)
            setFocusedButton(m_visible[at - 1]);
        break;
    case Qt::Key_Right:
        if (at >= 0 && at + 1 < m_visible.size())
            setFocusedButton(m_visible[at + 1]);
        break;
    case Qt::Key_Space:
        // act() does not look at the enabled state, so a key press has to check it here, as
        // QAbstractButton does for the mouse.
        if (at >= 0 && button(m_focusedButton)->isEnabled())
            act(m_focusedButton);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted even when they change nothing, so an arrow at the end of the row
    // does not pass on to the parent.
    event->accept();
}

QSize DbNavigator::sizeHint() const
{
    // Each visible button counts 25 pixels, so all ten ask for 250 by 25; an empty row still asks
    // for one button's width.
    return QSize(25 * std::max<int>(1, int(m_visible.size())), 25);
}

void DbNavigator::click(NavigateButton which)
{
    act(which);
}

void DbNavigator::act(NavigateButton which)
{
    // Without a dataset, or when commitPending() returns false, the action is dropped and clicked
    // is not emitted. Cancel and Delete skip the commit because they give up the text that was
    // typed.
    Dataset* data = dataset();
    if (!data)
        return;
    // Text typed into a bound control belongs to the row before the row is posted or left.
    if (which != NavigateButton::Cancel && which != NavigateButton::Delete && !m_link.source()->commitPending())
        return;
    const bool done = runGuarded(this, [&] {
        try {
            perform(which, *data);
        } catch (...) {
            // The buttons show what the failed action left before the error is reported.
            updateButtons();
            // Rethrown so that runGuarded() can report it and return false.
            throw;
        }
    });
    // Next on the last row (Prior on the first) sets Eof (Bof) without moving, and nothing says so.
    updateButtons();
    // Emitted after the buttons are refreshed, so a receiver sees them in their new state.
    if (done)
        emit clicked(which);
}

// Runs the bare dataset operation and lets its exceptions out; committing, reporting and
// refreshing are left to act().
void DbNavigator::perform(NavigateButton which, Dataset& data)
{
    switch (which) {
    case NavigateButton::First:
        data.first();
        break;
    case NavigateButton::Prior:
        data.prior();
        break;
    case NavigateButton::Next:
        data.next();
        break;
    case NavigateButton::Last:
        data.last();
        break;
    case NavigateButton::Insert:
        data.insert();
        break;
    case NavigateButton::Delete:
        // Declining the question is not an error: perform() returns normally and act() still emits
        // clicked.
        if (!m_confirmDelete || Dialogs::confirm(this, QStringLiteral("Delete record?")))
            data.remove();
        break;
    case NavigateButton::Edit:
        data.edit();
        break;
    case NavigateButton::Post:
        data.post();
        break;
    case NavigateButton::Cancel:
        data.cancel();
        break;
    case NavigateButton::Refresh: {
        // The rows come back in the same order, so the same place is the same row unless
        // another program changed the table meanwhile.
        const int position = data.currentDisplayRow();
        // The position has to be read before the dataset is closed. If open() throws, the move is
        // skipped and act() shows the state that is left.
        data.close();
        data.open();
        if (position > 0)
            data.moveTo(position);
        break;
    }
    }
}

} // namespace korvane::ui
