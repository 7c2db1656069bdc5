#include "WindowFixture.h"
#include "app/commandline/Language.h"
#include "ui/DbNavigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

using korvane::commandline::Language;

namespace korvane::testing {

namespace {

bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
    });
}

// The texts of a dialog that Qt makes (its labels and buttons), read while it shows and then closed.
QStringList textsOfTheNextModalDialog(const std::function<void()>& opensIt)
{
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                texts << button->text();
        dialog->close();
    });
    opensIt();
    return texts;
}

} // namespace

// Qt's own texts, those of a text box's context menu, the file dialogs and the standard buttons,
// read in the window's language; so do the package navigator's names that a screen reader says.
class QtTextsTest : public WindowTest
{
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        useWindowLanguage(Language::Chinese);
    }

    // The entries of the search box's menu that Qt makes, up to the separator before the program's own.
    QStringList searchMenuEntriesOfQt()
    {
        QLineEdit& box = *ui().EditTypeSearch;
        const QPoint inside = box.mapTo(m_window.get(), box.rect().center());
        QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, inside);
        QMenu* menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
        QStringList entries;
        if (!menu)
            return entries;
        for (const QAction* action : menu->actions()) {
            if (action == ui().ActionSimilarCharacters)
                break;
            if (!action->isSeparator())
                entries << action->text();
        }
        menu->close();
        return entries;
    }
};

TEST_F(QtTextsTest, QtsOwnTextsReadInTheWindowsLanguage)
{
    const QString undo = QStringLiteral("&Undo");
    for (const Language language : {Language::Chinese, Language::English}) {
        const bool chinese = language == Language::Chinese;
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        useWindowLanguage(language);
        openWindow();

        const QStringList menu = searchMenuEntriesOfQt();
        EXPECT_GE(menu.size(), 7) << menu.join(u'|').toStdString();
        for (const QString& entry : menu)
            EXPECT_EQ(hasChinese(entry), chinese) << entry.toStdString();
        if (!chinese && !menu.isEmpty()) {
            EXPECT_TRUE(menu.first().startsWith(undo)) << menu.first().toStdString();
        }

        // The open dialog of import and the message box's standard buttons.
        ui::Dialogs::setScript(nullptr);
        ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
        const QStringList fileDialog
            = textsOfTheNextModalDialog([&] { QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton); });
        const QStringList messageBox = textsOfTheNextModalDialog(
            [&] { ui::Dialogs::confirm(m_window.get(), QStringLiteral("Delete record?")); });
        ui::Dialogs::setScript(&m_dialogs);
        ASSERT_FALSE(fileDialog.isEmpty());
        // "Look in:", "File name:", "Files of type:", "Open" and "Cancel".
        for (const QString& text : fileDialog)
            EXPECT_EQ(hasChinese(text), chinese) << text.toStdString();
        EXPECT_GE(fileDialog.size(), 5) << fileDialog.join(u'|').toStdString();
        for (const QString& text : messageBox) {
            if (text != QLatin1String("Delete record?")) {
                EXPECT_EQ(hasChinese(text), chinese) << text.toStdString();
            }
        }
        EXPECT_EQ(messageBox.size(), 3) << messageBox.join(u'|').toStdString(); // the question, OK and Cancel

        // The package page's navigator shows no hints, but a screen reader names its buttons.
        for (int i = 0; i < ui::DbNavigator::buttonCount; ++i) {
            const QString name = ui().DBNavigator2->button(ui::NavigateButton(i))->accessibleName();
            EXPECT_EQ(name, ui().DBNavigator1->button(ui::NavigateButton(i))->accessibleName());
            EXPECT_EQ(hasChinese(name), chinese) << name.toStdString();
            EXPECT_TRUE(ui().DBNavigator2->button(ui::NavigateButton(i))->toolTip().isEmpty());
        }
        m_window.reset();
    }
}

// The window's texts are Qt's translation where the set-up installed it, Debian's package for the
// language: the test runs where the set-up ran, and needs it.
TEST_F(QtTextsTest, QtsChineseTranslationIsInstalled)
{
    useWindowLanguage(Language::Chinese);
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"))
        << "Qt's translations (Debian's qt6-translations-l10n) are missing from "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

} // namespace korvane::testing
