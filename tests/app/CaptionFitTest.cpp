#include "WindowFixture.h"
#include "app/commandline/Language.h"
#include "ui/DbGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

using korvane::commandline::Language;

namespace korvane::testing {

namespace {

// What is too small for its text, one line each: the control, its text, the size it needs and the
// size it has.
QStringList textsThatDoNotFit(QWidget& window)
{
    QStringList faults;
    auto check = [&](const QString& where, const QString& text, QSize needed, QSize available) {
        if (needed.width() > available.width() || needed.height() > available.height())
            faults << QStringLiteral("%1 \"%2\": needs %3×%4, has %5×%6")
                          .arg(where, text)
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(available.width())
                          .arg(available.height());
    };
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text().isEmpty())
            continue;
        // The room the style's size hint keeps around the text: its margin and its frame, without
        // the least width it gives a dialog's buttons.
        const QStyle& style = *button->style();
        const int around
            = style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
              + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button)
              + (button->autoDefault() ? 2 * style.pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button) : 0);
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        check(button->objectName(), button->text(), text + QSize(around, around), button->size());
    }
    // A radio button's, a label's and a group box's size hints are their text's with what the
    // style draws beside it (the indicator, the frame, the indent, the title's margins).
    for (QRadioButton* radio : window.findChildren<QRadioButton*>())
        check(radio->objectName(), radio->text(), radio->sizeHint(), radio->size());
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            check(label->objectName(), label->text(), label->sizeHint(), label->size());
    for (QGroupBox* group : window.findChildren<QGroupBox*>())
        check(group->objectName(), group->title(), group->minimumSizeHint(), group->size());
    for (QTabWidget* pages : window.findChildren<QTabWidget*>()) {
        const QTabBar& bar = *pages->tabBar();
        const int space = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        for (int i = 0; i < pages->count(); ++i) {
            if (!pages->isTabVisible(i))
                continue;
            const QRect tab = bar.tabRect(i);
            const QSize text = bar.fontMetrics().size(Qt::TextShowMnemonic, pages->tabText(i));
            check(pages->widget(i)->objectName(), pages->tabText(i), QSize(text.width() + space, text.height()),
                tab.size());
            check(pages->widget(i)->objectName() + QStringLiteral(" (its tab in the bar)"), pages->tabText(i),
                QSize(tab.right() + 1, 0), QSize(pages->width(), 0));
        }
    }
    for (ui::DbGrid* grid : window.findChildren<ui::DbGrid*>()) {
        const QFontMetrics titles(grid->titleFont());
        for (int column = 0; column < grid->columnCount(); ++column) {
            // The title's panel keeps 3 pixels free on either side of the text.
            const QString title = grid->column(column).title;
            check(grid->objectName() + QStringLiteral(".column%1").arg(column), title,
                QSize(titles.horizontalAdvance(title) + 6, titles.height()),
                QSize(grid->horizontalHeader()->sectionSize(column), grid->titleHeight()));
        }
    }
    return faults;
}

} // namespace

class CaptionFitTest : public WindowTest
{
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        useWindowLanguage(Language::Chinese);
    }
};

// Every caption of the window, on each of its pages, fits its control in either language: nothing
// is cut off and no text touches the edges of its button.
TEST_F(CaptionFitTest, EveryCaptionFitsItsControlInEitherLanguage)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    // A package as wide as the column holds, which the narrowing to it shows beside the search box.
    const QString widest(10, QLatin1Char('W'));
    addComponent(QStringLiteral("BC847C"), QStringLiteral("1G"), widest);
    for (const Language language : {Language::Chinese, Language::English}) {
        SCOPED_TRACE(language == Language::Chinese ? "Chinese" : "English");
        useWindowLanguage(language);
        auto& window = openWindow();
        ui::DbGrid& grid = *ui().DBGrid1;
        const QPoint cell = grid.cellRect(1, 2).center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell, grid.viewport()->mapToGlobal(cell));
        QApplication::sendEvent(grid.viewport(), &rightClick);
        QMenu* menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
        ASSERT_TRUE(ui().LabelPackageNarrowing->text().contains(widest));
        // The package page's tab too, which shows while that page does.
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet2);
        const QStringList faults = textsThatDoNotFit(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        m_window.reset();
    }
}

} // namespace korvane::testing
