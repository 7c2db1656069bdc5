#pragma once

#include <QObject>

class QWidget;
namespace Ui {
class TMainForm;
}

namespace korvane::catalogue {
struct CatalogueObjects;
}

namespace korvane::pages {

using catalogue::CatalogueObjects;

// The lookup page: the current-row display (record counters and footprint) and the search and
// browse commands.
class LookupPage : public QObject
{
    Q_OBJECT

public:
    LookupPage(Ui::TMainForm& ui, CatalogueObjects& objects, QWidget* window);

    void ShowRecordNumber();
    void ShowPackageImage();
    void ButtonSearchClick();
    void ButtonBrowseClick();
    void DBNavigator1Click(int button);
    void refresh(); // ShowRecordNumber, then ShowPackageImage

    static QString searchStatement(const QString& text, bool byType);

private:
    Ui::TMainForm& m_ui;
    CatalogueObjects& m_objects;
    QWidget* m_window;
};

} // namespace korvane::pages
