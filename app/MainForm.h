#pragma once

#include "catalogue/CatalogueObjects.h"
#include "ui/Dialogs.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TMainForm;
}
namespace korvane::pages {
class LookupPage;
class SystemPage;
class PackagePage;
} // namespace korvane::pages
namespace korvane::ui {
enum class NavigateButton;
}

namespace korvane::app {

class ExchangeFileDrop;
class LiveView;
class WindowWaitNotice;

// The main window: it owns every control and data object, runs start-up, and hands each event to
// the page that handles it. The pages know their own controls only; the window connects them.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString databasePath = catalogue::CatalogueDatabase::defaultLocation(); // a file or a postgresql:// URI
        QString executablePath; // whose version block GetVersion reads; empty: the running program
    };

    // Opens the catalogue; throws korvane::Error when it cannot.
    explicit TMainForm(const Options& options, QWidget* parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm& ui() { return *m_ui; }
    catalogue::CatalogueObjects& objects() { return m_objects; }
    pages::LookupPage& lookupPage() { return *m_lookup; }
    pages::SystemPage& systemPage() { return *m_system; }
    pages::PackagePage& packagePage() { return *m_packages; }
    LiveView& liveView() { return *m_liveView; }

    // One open-file dialog shared by import and picture loading; the save dialog of export.
    ui::OpenFileDialog OpenDialogDataFile;
    ui::SaveFileDialog SaveDialogDataFile {{}, {}, QStringLiteral("ktz")};

    void FormCreate();
    void FormKeyPress(QObject* sender, QChar& key);
    // Before the window closes: a row being inserted or edited with changes is saved, dropped or
    // keeps the window open, as the user answers.
    void FormCloseQuery(QObject* sender, bool& canClose);
    void GetVersion(QString& version) const;
    void ShowRecordNumber();
    void ShowPackageImage();

    // The controls' event handlers, each run by the event of the control it is named after: wired in
    // wireEvents(), the lookup page's showing through eventFilter().
    void TabSheetCodeShow();
    void DBGrid1CellClick(int column);
    void DBGrid1KeyUp(int key, Qt::KeyboardModifiers shift);
    void DBGrid1MouseWheel(int rows); // the wheel moves the current row
    void DBGrid1Scroll(); // so does the scroll bar
    void DBNavigator1Click(ui::NavigateButton button);
    void ButtonSearchClick();
    void ButtonBrowseClick();
    void ButtonExportDataClick();
    void ButtonImportDataClick();
    void ButtonClearDataClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    // An exchange file opened with the program or dropped onto the window: the system page shows
    // and asks whether to import it; yes imports it as if it had been chosen in the import dialog.
    // A file that is no exchange file (isExchangeFile) is refused, as a drop of it is.
    void offerImport(const QString& fileName);
    // Ctrl+Shift+P: the package page, whose tab is hidden, and back to the lookup page.
    void togglePackagePage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPages();
    void wireEvents();
    // Keys that step through the pages (Ctrl+Tab) pass over a page whose tab is hidden; the package
    // page's tab hides again when the page is left.
    void pageChanged(int index);
    // That the catalogue is damaged, once for the window's life, however many rows show it.
    void reportDamage(const QString& message);
    // Other programs' changes show as they happen; the counters and the footprint follow them.
    void followOtherPrograms();
    void othersChanged();

    std::unique_ptr<Ui::TMainForm> m_ui;
    catalogue::CatalogueObjects m_objects;
    std::unique_ptr<LiveView> m_liveView; // goes before the connection it watches
    pages::LookupPage* m_lookup = nullptr;
    pages::SystemPage* m_system = nullptr;
    pages::PackagePage* m_packages = nullptr;
    WindowWaitNotice* m_waitNotice = nullptr;
    ExchangeFileDrop* m_drop = nullptr;
    QString m_executablePath;
    bool m_codePageShown = false;
    bool m_damageReported = false;
    int m_lastPage = 0;
};

} // namespace korvane::app

// The one main window of the running program.
extern korvane::app::TMainForm* MainForm;
