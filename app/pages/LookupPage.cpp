/*
 * Runs the lookup over one data source, DataSource1, which the grid, memo and navigator share. A
 * search points it at the query and opens that with new terms; a browse points it at the component
 * table and goes to the row with the same type. Both end in refresh(), which rewrites the counters
 * and the footprint from the row now current. The navigator's clicks also open or lock the memo
 * and carry the keyboard focus into the grid and back.
 */
#include "app/pages/LookupPage.h"

#include "app/pages/NavigatorHints.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "catalogue/search/Search.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"
#include "ui/CharacterLimit.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"
#include "ui/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>

namespace korvane::pages {

using namespace catalogue;

namespace {

QString fieldText(ui::DbGrid* grid, int column)
{
    // The grid may have no field to give; callers then get empty text and need no null check.
    const dataset::Field* field = grid->fieldAt(column);
    return field ? field->asString() : QString();
}

// The search of the type (byType, RadioButton1) or of the marking code (RadioButton2).
search::Search searchFor(const QString& text, bool byType, search::MisreadOptions options = {})
{
    // componentSearch settles the column and the text; the search returned is built from those
    // two, so the options are the one thing added.
    const search::Search plain
        = search::componentSearch(byType ? db::ComponentColumn::Type : db::ComponentColumn::Marking, text);
    return search::Search(plain.column(), plain.text(), options);
}

// Where an option's state is kept between runs, beside the window's place.
QString settingsKey(const QLineEdit& box, const QAction& option)
{
    // Both object names are part of the stored key, so renaming the box or the action loses the
    // state saved under the old name.
    return box.objectName() + QLatin1Char('/') + option.objectName();
}

} // namespace

// The page copies the struct of pointers and keeps a reference to the objects, so the controls and
// the objects must outlive it.
LookupPage::LookupPage(const Controls& controls, CatalogueObjects& objects, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_objects(objects)
{
    // At most 20 characters, counted as the tables count them: every stored type can be typed
    // whole, however many of its characters lie outside the Basic Multilingual Plane.
    ui::CharacterLimit::apply(*m_ui.EditTypeSearch, 20);

    // Type, code, package (with its pick list), function; titles in the page's font.
    ui::DbGrid& grid = *m_ui.DBGrid1;
    grid.setDataSource(m_objects.DataSource1.get());
    grid.setTitleFont(m_ui.TabSheetCode->font());
    // Room for the 20 characters the search box allows, measured in the grid's font: a zero 8
    // pixels wide gives 8 * 20 + 4 = 164.
    const int typeWidth = grid.fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20 + 4;
    using db::ComponentColumn;
    const auto gridColumn = [](ComponentColumn column, const QString& title, int width) {
        return ui::DbGrid::Column {db::componentField(column).name, title, width, {}};
    };
    // The order is relied on elsewhere: ButtonBrowseClick reads the type as column 0 and
    // ShowPackageImage the package as column 2. Moving a column means changing those numbers too.
    grid.setColumns({gridColumn(ComponentColumn::Type,
                         QCoreApplication::translate("korvane::pages::LookupPage", "器件型号"), typeWidth),
        gridColumn(ComponentColumn::Marking, QCoreApplication::translate("korvane::pages::LookupPage", "代码"), 72),
        gridColumn(ComponentColumn::Package, QCoreApplication::translate("korvane::pages::LookupPage", "封装"), 72),
        gridColumn(
            ComponentColumn::Function, QCoreApplication::translate("korvane::pages::LookupPage", "功能描述"), 384)});

    using ui::NavigateButton;
    ui::DbNavigator& navigator = *m_ui.DBNavigator1;
    navigator.setDataSource(m_objects.DataSource1.get());
    navigator.setVisibleButtons({NavigateButton::First, NavigateButton::Last, NavigateButton::Insert,
        NavigateButton::Delete, NavigateButton::Edit, NavigateButton::Post, NavigateButton::Cancel});
    // The list holds ten hints though seven buttons are visible, because it follows the whole enum
    // and not the visible set.
    navigator.setHints(navigatorHints());
    navigator.setShowHints(true);
    if (m_objects.ADOConnection1->isReadOnly())
        navigator.setReadOnlyNotice(readOnlyNotice(m_objects.ADOConnection1->path()));

    m_ui.DBMemoDescription->setDataSource(m_objects.DataSource1.get());
    m_ui.DBMemoDescription->setDataField(db::componentField(db::ComponentColumn::Description).name);

    // The misread options, as the last run left them; each change is kept at once.
    QLineEdit& box = *m_ui.EditTypeSearch;
    for (QAction* option : {m_ui.ActionSimilarCharacters, m_ui.ActionRotatedReading}) {
        // Restored before the connect below, so that reading a setting does not write it straight
        // back. An option with nothing stored starts unchecked.
        option->setChecked(QSettings().value(settingsKey(box, *option), false).toBool());
        connect(option, &QAction::toggled, this,
            [&box, option](bool checked) { QSettings().setValue(settingsKey(box, *option), checked); });
    }
    // Without this policy Qt does not emit customContextMenuRequested, and the box would show its
    // standard menu without the misread options.
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&box, &QWidget::customContextMenuRequested, this, &LookupPage::showSearchMenu);
    // Ctrl+Enter, on the main keys or the keypad.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, &box);
        // The shortcut works while the box itself has the focus, so the same keys stay free for
        // the other controls.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this,
            [this, &box] { ui::runGuarded(box.window(), [this] { searchWithBothOptions(); }); });
    }
}

void LookupPage::showSearchMenu(const QPoint& position)
{
    // The caller owns this menu, and popup() returns while it is still open, so it is deleted on
    // close rather than at the end of this method. The two actions are added without passing
    // ownership and outlive it.
    QMenu* menu = m_ui.EditTypeSearch->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(m_ui.ActionSimilarCharacters);
    menu->addAction(m_ui.ActionRotatedReading);
    menu->popup(m_ui.EditTypeSearch->mapToGlobal(position));
}

void LookupPage::ShowRecordNumber()
{
    // With no dataset attached the panels show a count of 0 and a position of -1.
    dataset::Dataset* shown = m_objects.DataSource1->dataSet();
    const int count = shown ? shown->recordCount() : 0;
    const int position = shown ? shown->recNo() : -1;
    m_ui.StatusPanel0->setText(QCoreApplication::translate("korvane::pages::LookupPage", "记录总数：%1条").arg(count));
    m_ui.StatusPanel1->setText(
        QCoreApplication::translate("korvane::pages::LookupPage", "当前记录：第%1条").arg(position));
}

void LookupPage::ShowPackageImage()
{
    const QString package = fieldText(m_ui.DBGrid1, 2);
    dataset::TableDataset& packages = *m_objects.ADOTable2;
    dataset::LocateOptions options;
    options.partialKey = true;
    // A successful locate leaves ADOTable2 on the matching package, and the image is read from
    // that row.
    if (packages.locate(db::packageField(db::PackageColumn::Package).name, {package}, options)) {
        const auto stream = packages.createBlobStream(
            packages.fieldByName(db::packageField(db::PackageColumn::Image).name), dataset::Dataset::BlobMode::Read);
        const QImage picture = pictures::decodeStoredBitmap(stream->readAll());
        // A row whose picture cannot be decoded clears the label but leaves it visible, so the
        // previous package's footprint does not linger. The label is hidden when no row matches.
        m_ui.ImageFootprint->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
        m_ui.ImageFootprint->setVisible(true);
    } else {
        m_ui.ImageFootprint->setVisible(false);
    }
}

void LookupPage::refresh()
{
    ShowRecordNumber();
    ShowPackageImage();
}

void LookupPage::ButtonSearchClick()
{
    // Filled by position: similar characters first, rotated reading second.
    search({m_ui.ActionSimilarCharacters->isChecked(), m_ui.ActionRotatedReading->isChecked()});
}

void LookupPage::searchWithBothOptions()
{
    // The menu's checked states are left alone, so nothing is written to the settings and the next
    // ordinary search goes by the menu again.
    search({true, true});
}

void LookupPage::search(const search::MisreadOptions& options)
{
    const QString text = m_ui.EditTypeSearch->text();
    // Exactly one space leaves the grid as it is; empty text or two spaces go on to the query.
    if (text == QStringLiteral(" "))
        return;
    dataset::QueryDataset& query = *m_objects.ADOQuery1;
    m_objects.DataSource1->setDataSet(&query);
    // The query is closed and its old search dropped before the new one is set. refresh() has to
    // follow open(), since the counters and the footprint come from the opened rows.
    query.close();
    query.clearSearch();
    query.setSearch(searchFor(text, m_ui.RadioButton1->isChecked(), options));
    query.open();
    refresh();
    // Typing a new code replaces the one just searched for.
    m_ui.EditTypeSearch->setFocus(Qt::OtherFocusReason);
    m_ui.EditTypeSearch->selectAll();
}

void LookupPage::ButtonBrowseClick()
{
    // Done on the dataset still shown, before the data source moves away from it.
    if (dataset::Dataset* shown = m_objects.DataSource1->dataSet())
        shown->updateRecord();
    // Read before the switch below: afterwards the grid would answer from the table's row, not
    // from the row the user was on.
    const QString type = fieldText(m_ui.DBGrid1, 0);
    dataset::TableDataset& table = *m_objects.ADOTable1;
    m_objects.DataSource1->setDataSet(&table);
    table.reread();
    dataset::LocateOptions options;
    options.partialKey = true;
    // The result is not used: with or without a match, refresh() describes the row the table then
    // stands on.
    table.locate(db::componentField(db::ComponentColumn::Type).name, {type}, options);
    refresh();
}

void LookupPage::DBNavigator1Click(ui::NavigateButton button)
{
    switch (button) {
    case ui::NavigateButton::Insert:
    case ui::NavigateButton::Edit:
        // The memo takes typing from Insert or Edit until Post or Cancel locks it again.
        m_ui.DBMemoDescription->setReadOnly(false);
        // Typing goes into the row: its first cell that takes text.
        m_focusBeforeEdit = QApplication::focusWidget();
        if (m_ui.DBGrid1->isAncestorOf(m_focusBeforeEdit)) // a cell editor goes with the edit
            m_focusBeforeEdit = m_ui.DBGrid1;
        m_ui.DBGrid1->focusFirstEditableCell();
        break;
    case ui::NavigateButton::Post:
    case ui::NavigateButton::Cancel:
        m_ui.DBMemoDescription->setReadOnly(true);
        // The pointer is a QPointer, so it reads null if the widget was destroyed during the edit.
        // A hidden or disabled widget is passed over too.
        if (m_focusBeforeEdit && m_focusBeforeEdit->isVisible() && m_focusBeforeEdit->isEnabled())
            m_focusBeforeEdit->setFocus(Qt::OtherFocusReason);
        // Forgotten once used, so a later Post or Cancel with no new edit does not move the focus.
        m_focusBeforeEdit.clear();
        break;
    default:
        break;
    }
    refresh();
}

} // namespace korvane::pages
