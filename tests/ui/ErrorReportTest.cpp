/*
 * Checks connectGuarded with real Qt signals: the handler gets as many arguments as it names, and
 * an exception it throws ends up as an error message instead of leaving the slot. The dialog
 * script records these messages, so nobody has to close a box.
 */
#include "ui/ErrorReport.h"

#include "QtPrinters.h"
#include "core/Error.h"
#include "ui/Dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace korvane;

namespace {

// A window with two handlers, one of which fails when told to.
class HandlerWindow : public QWidget
{
public:
    void ButtonClick()
    {
        // Counted before the throw, so failed calls are in the total as well: one good click, two
        // failing and one more good make 4.
        ++clicks;
        if (failure == Failure::Own)
            throw Error(QStringLiteral("无法完成"));
        if (failure == Failure::Other)
            throw std::runtime_error("out of range");
    }
    void EditMove(int from) { positions << from; }

    enum class Failure { None, Own, Other } failure = Failure::None;
    int clicks = 0;
    QList<int> positions;
};

} // namespace

TEST(ConnectGuardedTest, HandlerTakesTheArgumentsItNamesAndWhatItThrowsIsReported)
{
    ui::Dialogs::Script dialogs;
    // The script is a local object, so it is taken out again at the end of the test, before it is
    // destroyed.
    ui::Dialogs::setScript(&dialogs);
    HandlerWindow window;
    auto* button = new QPushButton(&window);
    auto* edit = new QLineEdit(&window);
    ui::connectGuarded(button, &QPushButton::clicked, &window, &HandlerWindow::ButtonClick);
    // The signal carries the old and the new position; the handler names the first.
    ui::connectGuarded(edit, &QLineEdit::cursorPositionChanged, &window, &HandlerWindow::EditMove);

    button->click();
    EXPECT_EQ(window.clicks, 1);
    EXPECT_TRUE(dialogs.messagesShown.empty());

    window.failure = HandlerWindow::Failure::Own;
    button->click();
    window.failure = HandlerWindow::Failure::Other;
    button->click();
    // Both exception kinds are reported with their own text, in the order of the clicks.
    EXPECT_EQ(
        dialogs.messagesShown, (std::deque<QString> {QStringLiteral("无法完成"), QStringLiteral("out of range")}));
    EXPECT_EQ(dialogs.messageKinds, (std::deque<ui::MessageKind> {ui::MessageKind::Error, ui::MessageKind::Error}));

    // The program goes on: the next click runs the handler again.
    window.failure = HandlerWindow::Failure::None;
    button->click();
    EXPECT_EQ(window.clicks, 4);
    EXPECT_EQ(dialogs.messagesShown.size(), 2u);

    edit->setText(QStringLiteral("abc"));
    // Setting the text moved the cursor to 3, and that signal is dropped here. The moves from 3 to
    // 1 and from 1 to 2 then record the old positions 3 and 1.
    window.positions.clear();
    edit->setCursorPosition(1);
    edit->setCursorPosition(2);
    EXPECT_EQ(window.positions, (QList<int> {3, 1}));
    ui::Dialogs::setScript(nullptr);
}
