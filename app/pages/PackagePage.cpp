/*
 * Moves pictures between files, an in-memory working picture and two columns of the package table.
 * Loading a file or reading a column replaces the working picture; storing writes it as a bitmap
 * into the row ADOTable2 stands on. The column buttons differ only in the column name they hand to
 * store or read. Both ways into the working picture end in setPicture, which keeps the held image
 * and the label in step.
 */
#include "app/pages/PackagePage.h"

#include "app/pages/NavigatorHints.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/Dialogs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

namespace korvane::pages {

PackagePage::PackagePage(
    const Controls& controls, catalogue::CatalogueObjects& objects, ui::OpenFileDialog& openDialog, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_objects(objects)
    , m_openDialog(openDialog)
{
    ui::DbGrid& grid = *m_ui.DBGrid2;
    grid.setDataSource(m_objects.DataSource2.get());
    grid.setTitleFont(m_ui.TabSheet2->font());
    // Each column titled with its name.
    const auto gridColumn = [](db::PackageColumn column, int width) {
        const QString& name = db::packageField(column).name;
        return ui::DbGrid::Column {name, name, width, {}};
    };
    grid.setColumns({gridColumn(db::PackageColumn::Package, 80), gridColumn(db::PackageColumn::Image, 64),
        gridColumn(db::PackageColumn::Outline, 72)});
    m_ui.DBNavigator2->setDataSource(m_objects.DataSource2.get());
    m_ui.DBNavigator2->setHints(navigatorHints()); // for a screen reader: the page shows none
    m_ui.DBNavigator2->setShowHints(false);
}

void PackagePage::setPicture(const QImage& picture)
{
    m_picture = picture;
    // A null image clears the label through an empty pixmap; the null m_picture is also what store
    // tests for before it writes.
    m_ui.Image1->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void PackagePage::Button1Click()
{
    m_openDialog.title = QCoreApplication::translate("korvane::pages::PackagePage", "指定器件BMP图片文件");
    m_openDialog.filter = QCoreApplication::translate("korvane::pages::PackagePage", pictureFilter);
    const QString fileName = m_openDialog.execute(m_ui.TabSheet2->window());
    // An empty name ends the command with the working picture untouched; otherwise setPicture runs
    // only once loadPictureFile has returned.
    if (fileName.isEmpty())
        return;
    setPicture(pictures::loadPictureFile(fileName));
}

void PackagePage::store(const QString& column)
{
    dataset::TableDataset& packages = *m_objects.ADOTable2;
    // Storing nothing would empty the column with one click. Outside an edit the dataset's own
    // refusal below still comes first, so every store that failed before fails as before; the row
    // stays in its edit, unchanged, for a picture to be loaded and stored.
    if (m_picture.isNull() && packages.isEditing())
        throw Error(QCoreApplication::translate(
            "korvane::pages::PackagePage", "没有载入图片，不能存入%1：%1 保持不变，请先用“载入图片”读入图片文件")
                        .arg(column));
    QBuffer stream;
    // QBuffer takes new data only while it is closed, so setData has to come before open.
    stream.setData(pictures::encodeBitmap(m_picture));
    stream.open(QIODevice::ReadOnly);
    stream.seek(0);
    packages.fieldByName(column).loadFromStream(stream);
    // Posting ends the row's edit, so other field changes pending in it go in together with the
    // picture.
    packages.post();
}

void PackagePage::read(const QString& column)
{
    dataset::TableDataset& packages = *m_objects.ADOTable2;
    const auto stream = packages.createBlobStream(packages.fieldByName(column), dataset::Dataset::BlobMode::Read);
    // The row itself is left alone, so reading IMAGE and then, in an edit, storing into OUTLINE
    // copies the picture from one column to the other.
    setPicture(pictures::decodeStoredBitmap(stream->readAll()));
}

void PackagePage::Button2Click()
{
    store(db::packageField(db::PackageColumn::Image).name);
}

void PackagePage::Button3Click()
{
    read(db::packageField(db::PackageColumn::Image).name);
}

void PackagePage::Button4Click()
{
    store(db::packageField(db::PackageColumn::Outline).name);
}

void PackagePage::Button5Click()
{
    read(db::packageField(db::PackageColumn::Outline).name);
}

} // namespace korvane::pages
