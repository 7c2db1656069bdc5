#pragma once

#include <QImage>
#include <QObject>

class QLabel;
class QWidget;
namespace korvane::catalogue {
struct CatalogueObjects;
}
namespace korvane::ui {
class DbGrid;
class DbNavigator;
struct OpenFileDialog;
} // namespace korvane::ui

namespace korvane::pages {

// The package page: pictures go from files into a working picture, from there into the IMAGE or
// OUTLINE column of the current package, and back.
class PackagePage : public QObject
{
    Q_OBJECT

public:
    // The page's controls, made by the window definition.
    struct Controls
    {
        QWidget* TabSheet2;
        ui::DbNavigator* DBNavigator2;
        ui::DbGrid* DBGrid2;
        QLabel* Image1; // the working picture
    };

    // Binds the grid and the navigator to the package table's data source.
    PackagePage(const Controls& controls, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog,
        QObject* parent);

    void Button1Click(); // load a picture file
    void Button2Click(); // store into IMAGE
    void Button3Click(); // read IMAGE
    void Button4Click(); // store into OUTLINE
    void Button5Click(); // read OUTLINE

    const QImage& workingPicture() const { return m_picture; }

    static constexpr const char* pictureFilter = QT_TRANSLATE_NOOP("korvane::pages::PackagePage",
        "Windows BMP 格式|*.bmp|PNG 图片|*.png|JPEG 图片|*.jpg;*.jpeg|全部图片|*.bmp;*.png;*.jpg;*.jpeg");

private:
    void store(const QString& column);
    void read(const QString& column);
    void setPicture(const QImage& picture);

    Controls m_ui;
    catalogue::CatalogueObjects& m_objects;
    ui::OpenFileDialog& m_openDialog;
    QImage m_picture;
};

} // namespace korvane::pages
