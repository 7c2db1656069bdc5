#include "app/pages/SystemPage.h"

#include "catalogue/CatalogueObjects.h"
#include "maintenance/DeleteAll.h"
#include "maintenance/Export.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

namespace korvane::pages {

using namespace maintenance;

namespace {

// Texts that differ in their numbers alone, as "正在导入数据...7" and "正在导入数据...8".
bool sameWording(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < a.size() && a[i].isDigit())
            ++i;
        while (j < b.size() && b[j].isDigit())
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i++] != b[j++])
            return false;
    }
}

// Shows a long command's progress in the window. The command reports every row; the label's
// text and the record counters reach the screen at most once a frame, since setting them a row at
// a time would take longer than the rows themselves. The bar takes each value at once: it moves a
// hundred times at most. A new message and the end of the command show at once, exactly.
class WindowProgress : public Progress
{
public:
    WindowProgress(QWidget& window, const SystemPage::Controls& ui, SystemPage& page, dataset::Dataset& table)
        : m_window(window)
        , m_ui(ui)
        , m_page(page)
        , m_table(table)
    {
        m_frame.start();
    }

    // A new message shows before the work it announces, which may hold the window for long (a
    // locked catalogue); a count moving within the same message waits for the next frame.
    void setLabel(const QString& text) override
    {
        m_label = text;
        m_labelDue = true;
        if (m_shownWording.isNull() || !sameWording(text, m_shownWording)) {
            m_shownWording = text;
            show();
        }
    }
    void setBar(int percent) override { m_ui.ProgressBar1->setValue(percent); }
    void rowsChanged() override { m_countersDue = true; }
    void repaint() override
    {
        // The clock is asked once every few rows: rows come far faster than frames.
        if (++m_sinceClock < rowsBetweenClocks)
            return;
        m_sinceClock = 0;
        if (m_frame.elapsed() >= frameMs)
            show();
    }
    void finished() override { show(); }

private:
    static constexpr int rowsBetweenClocks = 64;
    static constexpr qint64 frameMs = 100; // ten frames a second, as a terminal's progress line

    // The whole window: without a compositor, what a closed dialog left on it stays until the
    // window paints itself, and no other event is taken while a command runs.
    void show()
    {
        if (std::exchange(m_labelDue, false)) {
            m_ui.LabelProcess->setText(m_label);
            m_ui.LabelProcess->adjustSize();
        }
        m_table.refreshControls();
        if (std::exchange(m_countersDue, false))
            emit m_page.rowsChanged();
        m_window.repaint();
        m_sinceClock = 0;
        m_frame.restart();
    }

    QWidget& m_window;
    const SystemPage::Controls& m_ui;
    SystemPage& m_page;
    dataset::Dataset& m_table;
    QElapsedTimer m_frame;
    int m_sinceClock = 0;
    QString m_label;
    bool m_labelDue = false;
    bool m_countersDue = false;
    QString m_shownWording;
};

} // namespace

SystemPage::SystemPage(const Controls& controls, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog,
    ui::SaveFileDialog& saveDialog, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_objects(objects)
    , m_openDialog(openDialog)
    , m_saveDialog(saveDialog)
{
    m_importHint = m_ui.ButtonImportData->toolTip();
    if (!canChangeData()) {
        const QString notice = catalogue::readOnlyNotice(m_objects.ADOConnection1->path());
        for (QPushButton* button : {m_ui.ButtonImportData, m_ui.ButtonClearData}) {
            button->setEnabled(false);
            button->setToolTip(notice);
        }
    }
}

bool SystemPage::canChangeData() const
{
    return !m_objects.ADOConnection1->isReadOnly();
}

QWidget* SystemPage::window() const
{
    return m_ui.TabSheetSystem->window();
}

QString SystemPage::fileFilters()
{
    return QCoreApplication::translate("korvane::pages::SystemPage", fileFilter) + QLatin1Char('|')
           + QCoreApplication::translate("korvane::pages::SystemPage", csvFilter);
}

void SystemPage::ButtonExportDataClick()
{
    m_saveDialog.title = m_ui.ButtonExportData->toolTip();
    m_saveDialog.filter = fileFilters();
    const QString fileName = m_saveDialog.execute(window());
    if (fileName.isEmpty())
        return;
    exportTable(*m_objects.ADOTable1, fileName);
}

void SystemPage::ButtonImportDataClick()
{
    m_openDialog.title = m_importHint;
    m_openDialog.filter = fileFilters();
    const QString fileName = m_openDialog.execute(window());
    if (fileName.isEmpty())
        return;
    importData(fileName);
}

void SystemPage::importData(const QString& fileName)
{
    WindowProgress progress(*window(), m_ui, *this, *m_objects.ADOTable1);
    try {
        importFile(*m_objects.ADOTable1, fileName, progress);
    } catch (const ImportFailed& failure) {
        // A failing catalogue is no fault of the exchange file: the user must hear which it is and why.
        ui::Dialogs::message(window(),
            failure.cause() == ImportFailed::Cause::Catalogue
                ? failure.message()
                : QCoreApplication::translate("korvane::pages::SystemPage", "数据文件格式错误！"),
            ui::MessageKind::Error);
    }
}

void SystemPage::ButtonClearDataClick()
{
    WindowProgress progress(*window(), m_ui, *this, *m_objects.ADOTable1);
    // However the command ends, the counters describe what the grid shows then: in the table
    // view the rows left; in the search view the last search's rows, which it keeps showing
    // until the next search or Browse (a row that is gone is refused when it is edited or deleted).
    try {
        deleteAll(*m_objects.ADOTable1, progress);
    } catch (...) {
        emit rowsChanged();
        throw;
    }
    emit rowsChanged();
}

} // namespace korvane::pages
