#pragma once

#include <QObject>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
namespace korvane::catalogue {
struct CatalogueObjects;
}
namespace korvane::ui {
struct OpenFileDialog;
struct SaveFileDialog;
} // namespace korvane::ui

namespace korvane::pages {

// The system page's data maintenance: export, import with merge, delete all.
class SystemPage : public QObject
{
    Q_OBJECT

public:
    // The page's controls, made by the window definition.
    struct Controls
    {
        QWidget* TabSheetSystem;
        QPushButton* ButtonImportData; // the buttons' hints title the file dialogs
        QPushButton* ButtonExportData;
        QPushButton* ButtonClearData;
        QLabel* LabelProcess;
        QProgressBar* ProgressBar1;
    };

    SystemPage(const Controls& controls, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog,
        ui::SaveFileDialog& saveDialog, QObject* parent);

    void ButtonExportDataClick();
    void ButtonImportDataClick();
    void ButtonClearDataClick();

    // The import of ButtonImportDataClick, of a file chosen elsewhere (opened with the program,
    // dropped onto the window).
    void importData(const QString& fileName);
    // Whether the catalogue takes imports and deletions; when it does not, both buttons are
    // disabled and say why.
    bool canChangeData() const;

    static constexpr const char* fileFilter
        = QT_TRANSLATE_NOOP("korvane::pages::SystemPage", "KTZ 数据格式(*.ktz)|*.ktz");
    // Offered beside the exchange format; the name's extension says which a file is.
    static constexpr const char* csvFilter = QT_TRANSLATE_NOOP("korvane::pages::SystemPage", "CSV 文件(*.csv)|*.csv");
    // Both, as the file dialogs offer them.
    static QString fileFilters();

signals:
    // The component table's rows changed under a command: the record counters are due. Emitted
    // while the command runs, which takes no other event until it ends: at most once a frame
    // however many rows changed in it, and at the end of the command.
    void rowsChanged();

private:
    QWidget* window() const;

    Controls m_ui;
    QString m_importHint; // the import button's hint titles the open dialog, whatever the button shows
    catalogue::CatalogueObjects& m_objects;
    ui::OpenFileDialog& m_openDialog;
    ui::SaveFileDialog& m_saveDialog;
};

} // namespace korvane::pages
