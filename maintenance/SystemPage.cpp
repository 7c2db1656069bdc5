/*
 * Connects three buttons of the main window to the commands that export, import and clear the
 * catalogue table. Export and import first ask for a file and stop when the dialog returns an
 * empty name. Import and clearing pass their command a WindowProgress on the handler's stack,
 * which holds references to the form and the table and so serves for that one call. The command
 * reports through it, and it paints the form's widgets directly.
 */
#include "maintenance/SystemPage.h"

#include "catalogue/CatalogueObjects.h"
#include "maintenance/Commands.h"
#include "maintenance/Progress.h"
#include "ui/Dialogs.h"
#include "ui_MainForm.h"

#include <QElapsedTimer>

namespace korvane::maintenance {

namespace {

// Shows a long command's progress in the window: the values follow every row, the screen at most
// once a display frame, since painting would otherwise take most of the time.
class WindowProgress : public Progress
{
public:
    WindowProgress(Ui::TMainForm& ui, std::function<void()> showRecordNumber, catalogue::Dataset& table)
        : m_ui(ui)
        , m_showRecordNumber(std::move(showRecordNumber))
        , m_table(table)
    {
        // QElapsedTimer::elapsed() has no defined result before start(), and repaint() asks for it
        // from its first call on.
        m_frame.start();
    }

    void setLabel(const QString& text) override { m_ui.LabelProcess->setText(text); }
    void setBar(int percent) override { m_ui.ProgressBar1->setValue(percent); }
    void rowsChanged() override { m_showRecordNumber(); }
    void repaint() override
    {
        // At 60 Hz a frame lasts about 16.7 ms. A call 5 ms after the last painting is dropped,
        // and its values appear with a later repaint() or with finished(), which paints without
        // asking the timer.
        if (m_frame.elapsed() >= 16) {
            show();
            m_frame.restart();
        }
    }
    void finished() override { show(); }

private:
    // Only what a command changes is painted again, not the whole window.
    void show()
    {
        m_table.refreshControls();
        // The label takes the size of its new text first, because repaint() below draws at once
        // instead of waiting for the event loop.
        m_ui.LabelProcess->adjustSize();
        for (QWidget* widget : {static_cast<QWidget*>(m_ui.LabelProcess), static_cast<QWidget*>(m_ui.ProgressBar1),
                                static_cast<QWidget*>(m_ui.StatusBar), static_cast<QWidget*>(m_ui.DBGrid1),
                                static_cast<QWidget*>(m_ui.DBMemoDescription)})
            if (widget->isVisible())
                widget->repaint();
    }

public:

private:
    Ui::TMainForm& m_ui;
    std::function<void()> m_showRecordNumber;
    catalogue::Dataset& m_table;
    QElapsedTimer m_frame;
};

} // namespace

SystemPage::SystemPage(Ui::TMainForm& ui, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog,
                       ui::SaveFileDialog& saveDialog, std::function<void()> showRecordNumber, QWidget* window)
    : QObject(window)
    , m_ui(ui)
    , m_objects(objects)
    , m_openDialog(openDialog)
    , m_saveDialog(saveDialog)
    , m_showRecordNumber(std::move(showRecordNumber))
    , m_window(window)
{
}

void SystemPage::ButtonExportDataClick()
{
    m_saveDialog.title = m_ui.ButtonExportData->toolTip();
    m_saveDialog.filter = QString::fromUtf8(fileFilter);
    const QString fileName = m_saveDialog.execute(m_window);
    if (fileName.isEmpty())
        return;
    exportTable(*m_objects.ADOTable1, fileName);
}

void SystemPage::ButtonImportDataClick()
{
    m_openDialog.title = m_ui.ButtonImportData->toolTip();
    m_openDialog.filter = QString::fromUtf8(fileFilter);
    const QString fileName = m_openDialog.execute(m_window);
    if (fileName.isEmpty())
        return;
    WindowProgress progress(m_ui, m_showRecordNumber, *m_objects.ADOTable1);
    try {
        // An ImportFailed ends in the message below; an exception of another type leaves this
        // handler.
        importFile(*m_objects.ADOTable1, fileName, progress);
    } catch (const ImportFailed&) {
        ui::Dialogs::message(m_window, QStringLiteral("数据文件格式错误！"), ui::MessageKind::Error);
    }
}

void SystemPage::ButtonClearDataClick()
{
    WindowProgress progress(m_ui, m_showRecordNumber, *m_objects.ADOTable1);
    deleteAll(*m_objects.ADOTable1, progress);
}

} // namespace korvane::maintenance
