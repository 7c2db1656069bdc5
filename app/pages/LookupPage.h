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
class Search;
} // namespace korvane::search
namespace korvane::ui {
class DbGrid;
class DbMemo;
class DbNavigator;
enum class NavigateButton;
} // namespace korvane::ui

namespace korvane::pages {

class PackageNarrowing;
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
        // Beside the search box: the package the listed rows are narrowed to, while they are.
        QLabel* LabelPackageNarrowing;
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
    // The package the listed rows are narrowed to, while they are (PackageNarrowing).
    PackageNarrowing& packageNarrowing() { return *m_narrowing; }

private:
    void search(const search::MisreadOptions& options);
    // The search view, listing the rows the search finds; then the refresh.
    void showSearch(const search::Search& wanted);
    // Qt's own entries of the search box's menu, then the misread options, then the narrowing's.
    void showSearchMenu(const QPoint& position);
    // The grid's context menu on a row: narrowing to its package.
    void wirePackageNarrowing();
    void showGridMenu(const QPoint& position);
    // After an entry turned the narrowing on, off or to another package: the search shown again,
    // narrowed as it now is; from the table view, narrowed to the package, the search of the type
    // for the empty text, which lists every component that has a type.
    void showNarrowedRows();

    Controls m_ui;
    CatalogueObjects& m_objects;
    PackageNarrowing* m_narrowing = nullptr;
    QPointer<QWidget> m_focusBeforeEdit; // where the focus goes back when an insert or edit ends
};

} // namespace korvane::pages
