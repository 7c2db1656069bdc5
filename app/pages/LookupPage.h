#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QPoint;
class QLineEdit;
class QRadioButton;
class QWidget;
namespace korvane::catalogue {
struct CatalogueObjects;
}
namespace korvane::search {
struct MisreadOptions;
}
namespace korvane::ui {
class DbGrid;
class DbMemo;
class DbNavigator;
enum class NavigateButton;
} // namespace korvane::ui

namespace korvane::pages {

using catalogue::CatalogueObjects;

// The lookup page: the current-row display (record counters and footprint) and the search and
// browse commands.
class LookupPage : public QObject
{
    Q_OBJECT

public:
    // The page's controls, made by the window definition.
    struct Controls
    {
        QWidget* TabSheetCode;
        QLineEdit* EditTypeSearch;
        QRadioButton* RadioButton1; // search by type; its partner searches by code
        ui::DbNavigator* DBNavigator1;
        ui::DbGrid* DBGrid1;
        ui::DbMemo* DBMemoDescription;
        QLabel* ImageFootprint;
        // The status bar's panels that describe the grid: the row count and the current position.
        QLabel* StatusPanel0;
        QLabel* StatusPanel1;
        // The misread options, checkable entries of the search box's context menu.
        QAction* ActionSimilarCharacters;
        QAction* ActionRotatedReading;
    };

    // Binds the controls to the lookup's data source and sets up the grid's columns and the
    // navigator's buttons.
    LookupPage(const Controls& controls, CatalogueObjects& objects, QObject* parent);

    void ShowRecordNumber();
    void ShowPackageImage();
    // ShowRecordNumber, then ShowPackageImage: after every event that may change the current row.
    void refresh();
    // A search with the misread options the context menu has checked (none: the plain search).
    void ButtonSearchClick();
    // Ctrl+Enter in the search box: a search with both options, this once.
    void searchWithBothOptions();
    void ButtonBrowseClick();
    void DBNavigator1Click(ui::NavigateButton button);

private:
    void search(const search::MisreadOptions& options);
    // Qt's own entries of the search box's menu, then the misread options.
    void showSearchMenu(const QPoint& position);

    Controls m_ui;
    CatalogueObjects& m_objects;
    QPointer<QWidget> m_focusBeforeEdit; // where the focus goes back when an insert or edit ends
};

} // namespace korvane::pages
