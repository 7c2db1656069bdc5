/*
 * Builds the main window over the opened catalogue and joins three page objects to the controls
 * they work. Clicks and keys arrive at small slots that pass them to the lookup, system or package
 * page, while the window itself handles page switching, closing, damage reports and the offer to
 * import a file. Construction has a fixed order: catalogue, controls, pages, event wiring, then
 * the first fill. An application-wide event filter handles Escape, Enter and the showing of the
 * code page. Closing goes through FormCloseQuery, which deals with rows still in edit before the
 * window may go.
 */
#include "app/MainForm.h"

#include "app/ExchangeFileDrop.h"
#include "app/ExchangeFileType.h"
#include "app/TextZoomKeys.h"
#include "app/VersionInfo.h"
#include "app/WaitNotice.h"
#include "app/WindowPosition.h"
#include "app/pages/LookupPage.h"
#include "app/pages/PackagePage.h"
#include "app/pages/SystemPage.h"
#include "catalogue/db/Schema.h"
#include "core/FileName.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/ErrorReport.h"
#include "ui/TextZoom.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <cstring>
#include <utility>

// Null except between the constructor's assignment, just before FormCreate, and the destructor.
korvane::app::TMainForm* MainForm = nullptr;

namespace korvane::app {

TMainForm::TMainForm(const Options& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ui(std::make_unique<Ui::TMainForm>())
    , m_executablePath(
          options.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : options.executablePath)
{
    // Opened first, since the pages, the read-only notice and FormCreate all work on these
    // objects.
    m_objects = catalogue::CatalogueObjects::open(options.databasePath);
    // Rows the catalogue can no longer give show as blank; that it is damaged is said once,
    // after the painting or the command that met the damage.
    for (dataset::Dataset* dataset : {static_cast<dataset::Dataset*>(m_objects.ADOTable1.get()),
             static_cast<dataset::Dataset*>(m_objects.ADOQuery1.get()),
             static_cast<dataset::Dataset*>(m_objects.ADOTable2.get())})
        connect(dataset, &dataset::Dataset::damageFound, this, &TMainForm::reportDamage, Qt::QueuedConnection);
    m_ui->setupUi(this);
    setFixedSize(738, 505);
    restorePosition(*this);

    createPages();
    m_ui->StatusPanel3->setText(QStringLiteral("2007.10.17"));
    m_ui->StatusPanel4->setText(QCoreApplication::translate("korvane::app::TMainForm", "Korvane 贴片器件代码对照"));

    // A command that waits for another program says so and keeps the window painted.
    m_waitNotice = new WindowWaitNotice(
        *this, {m_ui->LabelProcess, m_ui->StatusPanel4}, {m_ui->DBGrid1, m_ui->DBGrid2, m_ui->DBMemoDescription});

    // Start where a user types: in the search box.
    m_ui->EditTypeSearch->setFocus();

    // Needs the pages made: it asks m_system whether data may be changed and connects to its
    // signal.
    wireEvents();
    MainForm = this;
    FormCreate();

    // Said once, when the window is up: editing will be refused, looking things up works.
    if (m_objects.ADOConnection1->isReadOnly()) {
        const QString notice = catalogue::readOnlyNotice(m_objects.ADOConnection1->path());
        // With this as the timer's context, the call is dropped if the window is destroyed before
        // the event loop gets to it.
        QTimer::singleShot(
            0, this, [this, notice] { ui::Dialogs::message(this, notice, ui::MessageKind::Information); });
    }
}

TMainForm::~TMainForm()
{
    // eventFilter reads m_ui, so the application has to stop calling it before the members are
    // destroyed.
    qApp->removeEventFilter(this);
    // Cleared only while it still points here; a window made later may have put itself in its
    // place.
    if (MainForm == this)
        MainForm = nullptr;
}

// Runs after setupUi, because the structures are filled with control pointers from m_ui, and
// before wireEvents, which uses m_system. Each page is handed just the controls it works with.
void TMainForm::createPages()
{
    m_lookup = new pages::LookupPage(
        {
            .TabSheetCode = m_ui->TabSheetCode,
            .EditTypeSearch = m_ui->EditTypeSearch,
            .RadioButton1 = m_ui->RadioButton1,
            .DBNavigator1 = m_ui->DBNavigator1,
            .DBGrid1 = m_ui->DBGrid1,
            .DBMemoDescription = m_ui->DBMemoDescription,
            .ImageFootprint = m_ui->ImageFootprint,
            .StatusPanel0 = m_ui->StatusPanel0,
            .StatusPanel1 = m_ui->StatusPanel1,
            .ActionSimilarCharacters = m_ui->ActionSimilarCharacters,
            .ActionRotatedReading = m_ui->ActionRotatedReading,
        },
        m_objects, this);
    m_system = new pages::SystemPage(
        {
            .TabSheetSystem = m_ui->TabSheetSystem,
            .ButtonImportData = m_ui->ButtonImportData,
            .ButtonExportData = m_ui->ButtonExportData,
            .ButtonClearData = m_ui->ButtonClearData,
            .LabelProcess = m_ui->LabelProcess,
            .ProgressBar1 = m_ui->ProgressBar1,
        },
        m_objects, OpenDialogDataFile, SaveDialogDataFile, this);
    m_packages = new pages::PackagePage(
        {
            .TabSheet2 = m_ui->TabSheet2,
            .DBNavigator2 = m_ui->DBNavigator2,
            .DBGrid2 = m_ui->DBGrid2,
            .Image1 = m_ui->Image1,
        },
        m_objects, OpenDialogDataFile, this);
}

void TMainForm::wireEvents()
{
    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
    // The page's Show and Hide events now come to eventFilter twice, once through the
    // application's filter and once through this one; m_codePageShown makes one showing of the
    // pair.
    m_ui->TabSheetCode->installEventFilter(this);
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, &TMainForm::pageChanged);

    using ui::connectGuarded;
    connectGuarded(m_ui->DBGrid1, &ui::DbGrid::cellClicked, this, &TMainForm::DBGrid1CellClick);
    connectGuarded(m_ui->DBGrid1, &ui::DbGrid::keyReleased, this, &TMainForm::DBGrid1KeyUp);
    connectGuarded(m_ui->DBGrid1, &ui::DbGrid::wheelTurned, this, &TMainForm::DBGrid1MouseWheel);
    connectGuarded(m_ui->DBGrid1, &ui::DbGrid::scrollBarMoved, this, &TMainForm::DBGrid1Scroll);
    connectGuarded(m_ui->DBNavigator1, &ui::DbNavigator::clicked, this, &TMainForm::DBNavigator1Click);
    connectGuarded(m_ui->ButtonSearch, &QPushButton::clicked, this, &TMainForm::ButtonSearchClick);
    connectGuarded(m_ui->ButtonBrowse, &QPushButton::clicked, this, &TMainForm::ButtonBrowseClick);
    connectGuarded(m_ui->ButtonExportData, &QPushButton::clicked, this, &TMainForm::ButtonExportDataClick);
    connectGuarded(m_ui->ButtonImportData, &QPushButton::clicked, this, &TMainForm::ButtonImportDataClick);
    connectGuarded(m_ui->ButtonClearData, &QPushButton::clicked, this, &TMainForm::ButtonClearDataClick);
    connectGuarded(m_ui->Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connectGuarded(m_ui->Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connectGuarded(m_ui->Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connectGuarded(m_ui->Button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
    connectGuarded(m_ui->Button5, &QPushButton::clicked, this, &TMainForm::Button5Click);

    // FormCreate hides the package page's tab, so this key is what brings the page up.
    auto* packagePageKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    packagePageKey->setContext(Qt::WindowShortcut);
    connectGuarded(packagePageKey, &QShortcut::activated, this, &TMainForm::togglePackagePage);

    // Larger text at the bench, in the grids and the description, as the last run left it.
    wireTextZoom(*this, *new ui::TextZoom({m_ui->DBGrid1, m_ui->DBGrid2}, {m_ui->DBMemoDescription}, this));

    // An exchange file dropped onto the window is offered for import, as one opened with the program.
    m_drop = new ExchangeFileDrop(*this);
    // Set once, here. offerImport asks canChangeData again because a file named on the command
    // line reaches it without passing the drop filter.
    m_drop->setEnabled(m_system->canChangeData());
    connectGuarded(m_drop, &ExchangeFileDrop::fileDropped, this, &TMainForm::offerImport);

    // Import and delete-all change rows while they run; the counters follow each change.
    connect(m_system, &pages::SystemPage::rowsChanged, this, &TMainForm::ShowRecordNumber);
}

// Keeps the current page on a visible tab and hides the package tab once it is left. m_lastPage is
// the page shown before this change; it gives the direction of travel and tells which page was
// left.
void TMainForm::pageChanged(int index)
{
    QTabWidget& pages = *m_ui->PageControl1;
    if (index >= 0 && !pages.isTabVisible(index)) {
        // Goes on in the direction the user was moving. With three pages and page 1 hidden, coming
        // from 0 gives step 1 and lands on 2, while coming from 2 gives step -1 and lands on 0.
        // Adding the count before the remainder keeps a step back from 0 from going negative, and
        // the loop ends at index itself if no other tab is visible.
        const int step = index >= m_lastPage ? 1 : -1;
        int next = index;
        do
            next = (next + step + pages.count()) % pages.count();
        while (next != index && !pages.isTabVisible(next));
        // This enters pageChanged again with the visible page, and that inner call records
        // m_lastPage. Returning here keeps the hidden index out of it.
        pages.setCurrentIndex(next);
        return;
    }
    // The package page shows its tab only while it is the current page, however it is left.
    const int packagePage = pages.indexOf(m_ui->TabSheet2);
    if (m_lastPage == packagePage && index != packagePage)
        pages.setTabVisible(packagePage, false);
    m_lastPage = index;
}

void TMainForm::togglePackagePage()
{
    QTabWidget& pages = *m_ui->PageControl1;
    if (pages.currentWidget() == m_ui->TabSheet2) {
        pages.setCurrentWidget(m_ui->TabSheetCode); // leaving the page hides its tab again
    } else {
        // The tab has to be visible before its page becomes current, or pageChanged would take it
        // for a hidden page and move on to another.
        pages.setTabVisible(pages.indexOf(m_ui->TabSheet2), true);
        pages.setCurrentWidget(m_ui->TabSheet2);
    }
}

// Shared by dropped files and the file the program was started with. The system page is brought up
// first, then the checks run from the catalogue to the file, each with its own message, and the
// user is asked only when the import can be tried.
void TMainForm::offerImport(const QString& fileName)
{
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetSystem);
    const QString shown = shownFileName(fileName);
    if (!m_system->canChangeData()) {
        ui::Dialogs::message(this, QCoreApplication::translate("korvane::app::TMainForm", "无法导入 %1：%2")
                                       .arg(shown, catalogue::readOnlyNotice(m_objects.ADOConnection1->path())));
        return;
    }
    // Checked before the type, because isExchangeFile goes by a .ktz ending alone and would accept
    // the name of a file that is not there, or a directory so named.
    if (!QFileInfo(fileName).isFile()) {
        ui::Dialogs::message(
            this, QCoreApplication::translate("korvane::app::TMainForm", "无法导入 %1：找不到这个文件。").arg(shown));
        return;
    }
    if (!isExchangeFile(fileName)) {
        ui::Dialogs::message(this, QCoreApplication::translate("korvane::app::TMainForm",
                                       "无法导入 %1：这不是交换文件（名字不以 .ktz 结尾，开头也不是交换文件的开头）。")
                                       .arg(shown));
        return;
    }
    // A relative name, as a command line may give, is resolved against the working directory
    // before the page gets it.
    if (ui::Dialogs::confirm(this, QCoreApplication::translate("korvane::app::TMainForm", "导入 %1？").arg(shown)))
        m_system->importData(QFileInfo(fileName).absoluteFilePath());
}

// Fills the package choices of the lookup grid, hides the package tab and shows the version. It
// reads the open catalogue and the controls, so it comes last in the construction.
void TMainForm::FormCreate()
{
    dataset::TableDataset& packages = *m_objects.ADOTable2;
    packages.open();
    m_ui->DBGrid1->clearPickList(2);
    QStringList pickList;
    dataset::Field& name = packages.fieldByName(db::packageField(db::PackageColumn::Package).name);
    // name is a reference to the field, so its text follows the cursor as next() moves it. The
    // list ends at the first blank name or at the end of the table: rows 0603, 0805 and a blank
    // one give two choices.
    while (!name.asString().isEmpty() && !packages.eof()) {
        pickList << name.asString();
        packages.next();
    }
    m_ui->DBGrid1->setPickList(2, pickList);

    m_ui->PageControl1->setTabVisible(m_ui->PageControl1->indexOf(m_ui->TabSheet2), false);

    QString version;
    GetVersion(version);
    m_ui->StatusPanel2->setText(QStringLiteral("Ver: ") + version);
}

// Reads the file version from the executable's version block. version stays as the caller passed
// it when there is no block or it cannot be read, and becomes empty when the block holds no
// FileVersion; FormCreate then shows the bare "Ver: ".
void TMainForm::GetVersion(QString& version) const
{
    const std::size_t size = versioninfo::size(m_executablePath);
    if (size == 0)
        return;
    QByteArray block;
    if (!versioninfo::read(m_executablePath, block))
        return;
    QString translation;
    QByteArray value;
    if (versioninfo::query(block, QStringLiteral("\\VarFileInfo\\Translation"), value) && value.size() >= 4) {
        quint32 entry = 0;
        std::memcpy(&entry, value.constData(), 4);
        // The block stores the language word before the code page word, and the string table's
        // name is both in hex in that same order. On a little-endian machine the bytes 09 04 E4 04
        // load as 04E40409; swapping the halves gives 040904E4, the name to look under. Padding to
        // eight digits keeps the leading zero.
        const quint32 swapped = (entry << 16) | (entry >> 16);
        translation = QStringLiteral("%1").arg(swapped, 8, 16, QLatin1Char('0')).toUpper();
    }
    version.clear();
    if (versioninfo::query(block, QStringLiteral("\\StringFileInfo\\%1\\FileVersion").arg(translation), value))
        version
            = QString::fromLocal8Bit(value.constData(), qsizetype(qstrnlen(value.constData(), size_t(value.size()))));
}

// key works both ways: setting it to zero tells eventFilter that the key was used up.
void TMainForm::FormKeyPress(QObject*, QChar& key)
{
    if (key == QChar(27)) {
        key = QChar(0);
        close();
    }
}

// Deals with the row in edit behind each data source, asking only about modified ones. The answers
// take effect one by one: if the first row is saved and the second question is cancelled, the
// window stays open but the first row remains posted.
void TMainForm::FormCloseQuery(QObject*, bool& canClose)
{
    for (dataset::DataSource* source : {m_objects.DataSource1.get(), m_objects.DataSource2.get()}) {
        dataset::Dataset* data = source->dataSet();
        if (!data || !data->isEditing())
            continue;
        // Has to come before modified(), whose answer decides whether the user is asked at all.
        data->updateRecord();
        if (!data->modified())
            continue;
        switch (ui::Dialogs::askSave(
            this, QCoreApplication::translate("korvane::app::TMainForm", "当前记录已修改，是否保存？"))) {
        case ui::SaveAnswer::Save:
            data->post();
            break;
        case ui::SaveAnswer::Discard:
            data->cancel();
            break;
        case ui::SaveAnswer::Cancel:
            canClose = false;
            return;
        }
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // A row that cannot be posted keeps the window open, with the row still in edit.
    if (!ui::runGuarded(this, [&] { FormCloseQuery(this, canClose); }))
        canClose = false;
    // The position is stored only when the window really closes, not after a cancelled attempt.
    if (canClose)
        savePosition(*this);
    event->setAccepted(canClose);
}

void TMainForm::reportDamage(const QString& message)
{
    // The flag is set before the message opens, so reports that arrive while it is on screen are
    // dropped as well. Three datasets are connected here, and the first report speaks for them
    // all.
    if (std::exchange(m_damageReported, true))
        return;
    ui::Dialogs::message(this, message, ui::MessageKind::Error);
}

// The counters belong to the lookup page but change with the system page's imports and deletions;
// this slot joins the two pages, which do not know each other here.
void TMainForm::ShowRecordNumber()
{
    m_lookup->ShowRecordNumber();
}

void TMainForm::ShowPackageImage()
{
    m_lookup->ShowPackageImage();
}

// Called from eventFilter when the code page comes into view, not connected to a signal.
void TMainForm::TabSheetCodeShow()
{
    m_lookup->refresh();
}

// The grid's click, key, wheel and scroll bar slots all end in the same refresh, so what they are
// told about the event is not used.
void TMainForm::DBGrid1CellClick(int)
{
    m_lookup->refresh();
}

void TMainForm::DBGrid1KeyUp(int, Qt::KeyboardModifiers)
{
    m_lookup->refresh();
}

void TMainForm::DBGrid1MouseWheel(int)
{
    m_lookup->refresh();
}

void TMainForm::DBGrid1Scroll()
{
    m_lookup->refresh();
}

void TMainForm::DBNavigator1Click(ui::NavigateButton button)
{
    m_lookup->DBNavigator1Click(button);
}

void TMainForm::ButtonSearchClick()
{
    m_lookup->ButtonSearchClick();
}

void TMainForm::ButtonBrowseClick()
{
    m_lookup->ButtonBrowseClick();
}

void TMainForm::ButtonExportDataClick()
{
    m_system->ButtonExportDataClick();
}

// Starts without a file, unlike offerImport, which gives importData a path the user has already
// agreed to.
void TMainForm::ButtonImportDataClick()
{
    m_system->ButtonImportDataClick();
}

void TMainForm::ButtonClearDataClick()
{
    m_system->ButtonClearDataClick();
}

// Button1 to Button5 all go to the package page.
void TMainForm::Button1Click()
{
    m_packages->Button1Click();
}

void TMainForm::Button2Click()
{
    m_packages->Button2Click();
}

void TMainForm::Button3Click()
{
    m_packages->Button3Click();
}

void TMainForm::Button4Click()
{
    m_packages->Button4Click();
}

void TMainForm::Button5Click()
{
    m_packages->Button5Click();
}

// Sees the events of every object in the application, so it first narrows them down to the code
// page's showing and to key presses inside this window. Returning true ends the key here; false
// lets it go on to the focused control.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->TabSheetCode && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The page may be told twice that it shows; it is shown once until it hides again.
        const bool shown = event->type() == QEvent::Show;
        if (shown && !m_codePageShown)
            ui::runGuarded(this, [this] { TabSheetCodeShow(); });
        m_codePageShown = shown;
        // The page must still get its own Show or Hide event.
        return false;
    }
    // Qt hands a key press to the native window object before the focused widget; passing over
    // what is not a widget keeps one press from being handled twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Dialogs and popups are windows of their own, so their Escape and Enter stay with them.
    if (target->window() != this)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Keys without text, such as Shift, become zero and match nothing below.
    QChar key = keyEvent->key() == Qt::Key_Escape ? QChar(27)
                                                  : (keyEvent->text().isEmpty() ? QChar(0) : keyEvent->text().front());
    if (key == QChar(27)) {
        // Comes before the checks for memos and cell editors, so Escape closes the window from
        // whichever control has the focus. close() leads to closeEvent, where a modified row is
        // still asked about.
        FormKeyPress(this, key);
        return key.isNull();
    }
    // Enter presses the default button, unless the focused control wants it itself: a button,
    // which presses itself, a writable memo, or a grid's cell editor.
    const bool enter = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that both keys count as
    // plain Enter. Ctrl+Enter keeps its modifier and goes to the control.
    if (enter && (keyEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(target)) {
            if (button->isEnabled())
                button->click();
            // True for a disabled button too, so that Enter on it does not fall through to the
            // search.
            return true;
        }
        // A read-only memo has no use for Enter and goes on to the search button.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(target); memo && !memo->isReadOnly())
            return false;
        // Starts at the parent, so a cell editor inside a grid keeps Enter while a grid that has
        // the focus itself lets it start the search.
        for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<ui::DbGrid*>(w))
                return false;
        // A button on a page that is not current is not visible, so Enter starts no search from
        // behind another page.
        if (m_ui->ButtonSearch->isVisible() && m_ui->ButtonSearch->isEnabled()) {
            m_ui->ButtonSearch->click();
            return true;
        }
    }
    return false;
}

} // namespace korvane::app
