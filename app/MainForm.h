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

namespace korvane::app {

class WindowWaitNotice;

// The main window: it owns every control and data object, runs start-up, and hands each event to
// the page that handles it.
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
    void TabSheetCodeShow();
    // Ctrl+Shift+P: the package page, whose tab is hidden, and back to the lookup page.
    void togglePackagePage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void wireEvents();
    // That the catalogue is damaged, once for the window's life, however many rows show it.
    void reportDamage(const QString& message);
    template <typename Handler> void guarded(Handler&& handler);

    std::unique_ptr<Ui::TMainForm> m_ui;
    catalogue::CatalogueObjects m_objects;
    pages::LookupPage* m_lookup = nullptr;
    pages::SystemPage* m_system = nullptr;
    pages::PackagePage* m_packages = nullptr;
    WindowWaitNotice* m_waitNotice = nullptr;
    QString m_executablePath;
    bool m_codePageShown = false;
    bool m_damageReported = false;
    int m_lastPage = 0;
};

} // namespace korvane::app

// The one main window of the running program.
extern korvane::app::TMainForm* MainForm;
