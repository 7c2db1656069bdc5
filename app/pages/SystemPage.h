#pragma once

#include <QObject>
#include <functional>

class QWidget;
namespace Ui {
class TMainForm;
}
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
    SystemPage(Ui::TMainForm& ui, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog,
        ui::SaveFileDialog& saveDialog, std::function<void()> showRecordNumber, QWidget* window);

    void ButtonExportDataClick();
    void ButtonImportDataClick();
    void ButtonClearDataClick();

    static constexpr const char* fileFilter = "KTZ 数据格式(*.ktz)|*.ktz";

private:
    Ui::TMainForm& m_ui;
    catalogue::CatalogueObjects& m_objects;
    ui::OpenFileDialog& m_openDialog;
    ui::SaveFileDialog& m_saveDialog;
    std::function<void()> m_showRecordNumber;
    QWidget* m_window;
};

} // namespace korvane::pages
