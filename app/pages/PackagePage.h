#pragma once

#include <QImage>
#include <QObject>

class QWidget;
namespace Ui {
class TMainForm;
}
namespace korvane::catalogue {
struct CatalogueObjects;
}
namespace korvane::ui {
struct OpenFileDialog;
}

namespace korvane::pages {

// The package page: pictures go from files into a working picture, from there into the IMAGE or
// OUTLINE column of the current package, and back.
class PackagePage : public QObject
{
    Q_OBJECT

public:
    PackagePage(
        Ui::TMainForm& ui, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog, QWidget* window);

    void Button1Click(); // load a picture file
    void Button2Click(); // store into IMAGE
    void Button3Click(); // read IMAGE
    void Button4Click(); // store into OUTLINE
    void Button5Click(); // read OUTLINE

    const QImage& workingPicture() const { return m_picture; }

    static constexpr const char* pictureFilter
        = "Windows BMP 格式|*.bmp|PNG 图片|*.png|JPEG 图片|*.jpg;*.jpeg|全部图片|*.bmp;*.png;*.jpg;*.jpeg";

private:
    void store(const QString& column);
    void read(const QString& column);
    void setPicture(const QImage& picture);

    Ui::TMainForm& m_ui;
    catalogue::CatalogueObjects& m_objects;
    ui::OpenFileDialog& m_openDialog;
    QWidget* m_window;
    QImage m_picture;
};

} // namespace korvane::pages
