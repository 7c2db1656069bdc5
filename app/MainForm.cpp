#include "app/MainForm.h"

#include "app/VersionInfo.h"
#include "app/WaitNotice.h"
#include "app/WindowPosition.h"
#include "app/pages/LookupPage.h"
#include "app/pages/PackagePage.h"
#include "app/pages/SystemPage.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"
#include "ui/ErrorReport.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <cstring>
#include <utility>

korvane::app::TMainForm* MainForm = nullptr;

namespace korvane::app {

TMainForm::TMainForm(const Options& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ui(std::make_unique<Ui::TMainForm>())
    , m_executablePath(
          options.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : options.executablePath)
{
    m_objects = catalogue::CatalogueObjects::open(options.databasePath);
    // Rows the catalogue can no longer give show as blank; that it is damaged is said once,
    // after the painting or the command that met the damage.
    for (catalogue::Dataset* dataset : {static_cast<catalogue::Dataset*>(m_objects.ADOTable1.get()),
             static_cast<catalogue::Dataset*>(m_objects.ADOQuery1.get()),
             static_cast<catalogue::Dataset*>(m_objects.ADOTable2.get())})
        connect(dataset, &catalogue::Dataset::damageFound, this, &TMainForm::reportDamage, Qt::QueuedConnection);
    m_ui->setupUi(this);
    setFixedSize(738, 505);
    restorePosition(*this);

    m_lookup = new pages::LookupPage(*m_ui, m_objects, this);
    m_system = new pages::SystemPage(
        *m_ui, m_objects, OpenDialogDataFile, SaveDialogDataFile, [this] { ShowRecordNumber(); }, this);
    m_packages = new pages::PackagePage(*m_ui, m_objects, OpenDialogDataFile, this);

    // Grid columns of the lookup page: type, code, package (with its pick list), function.
    auto& grid1 = *m_ui->DBGrid1;
    grid1.setDataSource(m_objects.DataSource1.get());
    grid1.setTitleFont(m_ui->PageControl1->font());
    const int typeWidth = grid1.fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20 + 4;
    grid1.setColumns({{QStringLiteral("E_TYPE"), QStringLiteral("器件型号"), typeWidth, {}},
        {QStringLiteral("E_MARKING"), QStringLiteral("代码"), 72, {}},
        {QStringLiteral("E_PACKAGE"), QStringLiteral("封装"), 72, {}},
        {QStringLiteral("E_FUNCTION"), QStringLiteral("功能描述"), 384, {}}});
    auto& grid2 = *m_ui->DBGrid2;
    grid2.setDataSource(m_objects.DataSource2.get());
    grid2.setTitleFont(m_ui->PageControl1->font());
    grid2.setColumns({{QStringLiteral("PACKAGE"), QStringLiteral("PACKAGE"), 80, {}},
        {QStringLiteral("IMAGE"), QStringLiteral("IMAGE"), 64, {}},
        {QStringLiteral("OUTLINE"), QStringLiteral("OUTLINE"), 72, {}}});

    using ui::NavigateButton;
    m_ui->DBNavigator1->setDataSource(m_objects.DataSource1.get());
    m_ui->DBNavigator1->setVisibleButtons({NavigateButton::First, NavigateButton::Last, NavigateButton::Insert,
        NavigateButton::Delete, NavigateButton::Edit, NavigateButton::Post, NavigateButton::Cancel});
    m_ui->DBNavigator1->setHints({QStringLiteral("第一条记录"), QStringLiteral("上一条记录"),
        QStringLiteral("下一条记录"), QStringLiteral("最后一条记录"), QStringLiteral("插入记录"),
        QStringLiteral("删除记录"), QStringLiteral("编辑记录"), QStringLiteral("保存修改"), QStringLiteral("取消修改"),
        QStringLiteral("刷新数据")});
    m_ui->DBNavigator1->setShowHints(true);
    m_ui->DBNavigator2->setDataSource(m_objects.DataSource2.get());
    m_ui->DBNavigator2->setShowHints(false);
    m_ui->DBMemoDescription->setDataSource(m_objects.DataSource1.get());
    m_ui->DBMemoDescription->setDataField(QStringLiteral("E_DESCRIPTION"));
    m_ui->StatusPanel3->setText(QStringLiteral("2007.10.17"));
    m_ui->StatusPanel4->setText(QStringLiteral("Korvane 贴片器件代码对照"));

    // A command that waits for another program says so and keeps the window painted.
    m_waitNotice = new WindowWaitNotice(
        *this, {m_ui->LabelProcess, m_ui->StatusPanel4}, {m_ui->DBGrid1, m_ui->DBGrid2, m_ui->DBMemoDescription});

    // Start where a user types: in the search box.
    m_ui->EditTypeSearch->setFocus();

    wireEvents();
    MainForm = this;
    FormCreate();

    // Said once, when the window is up: editing will be refused, looking things up works.
    if (m_objects.ADOConnection1->isReadOnly()) {
        const QString notice = catalogue::readOnlyNotice(m_objects.ADOConnection1->path());
        QTimer::singleShot(
            0, this, [this, notice] { ui::Dialogs::message(this, notice, ui::MessageKind::Information); });
    }
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    if (MainForm == this)
        MainForm = nullptr;
}

template <typename Handler> void TMainForm::guarded(Handler&& handler)
{
    ui::runGuarded(this, std::forward<Handler>(handler));
}

void TMainForm::wireEvents()
{
    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
    m_ui->TabSheetCode->installEventFilter(this);

    // Keys that step through the pages (Ctrl+Tab) must not land on a page whose tab is hidden.
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        QTabWidget& pages = *m_ui->PageControl1;
        if (index >= 0 && !pages.isTabVisible(index)) {
            const int step = index >= m_lastPage ? 1 : -1;
            int next = index;
            do
                next = (next + step + pages.count()) % pages.count();
            while (next != index && !pages.isTabVisible(next));
            pages.setCurrentIndex(next);
            return;
        }
        // The package page shows its tab only while it is the current page, however it is left.
        const int packagePage = pages.indexOf(m_ui->TabSheet2);
        if (m_lastPage == packagePage && index != packagePage)
            pages.setTabVisible(packagePage, false);
        m_lastPage = index;
    });

    auto* lookup = m_lookup;
    connect(m_ui->DBGrid1, &ui::DbGrid::cellClicked, this, [=, this](int) { guarded([=] { lookup->refresh(); }); });
    connect(m_ui->DBGrid1, &ui::DbGrid::keyReleased, this,
        [=, this](int, Qt::KeyboardModifiers) { guarded([=] { lookup->refresh(); }); });
    connect(m_ui->DBGrid1, &ui::DbGrid::wheelTurned, this, [=, this](int) { guarded([=] { lookup->refresh(); }); });
    connect(m_ui->DBNavigator1, &ui::DbNavigator::clicked, this,
        [=, this](ui::NavigateButton button) { guarded([=] { lookup->DBNavigator1Click(int(button)); }); });
    connect(
        m_ui->ButtonSearch, &QPushButton::clicked, this, [=, this] { guarded([=] { lookup->ButtonSearchClick(); }); });
    connect(
        m_ui->ButtonBrowse, &QPushButton::clicked, this, [=, this] { guarded([=] { lookup->ButtonBrowseClick(); }); });

    auto* system = m_system;
    connect(m_ui->ButtonExportData, &QPushButton::clicked, this,
        [=, this] { guarded([=] { system->ButtonExportDataClick(); }); });
    connect(m_ui->ButtonImportData, &QPushButton::clicked, this,
        [=, this] { guarded([=] { system->ButtonImportDataClick(); }); });
    connect(m_ui->ButtonClearData, &QPushButton::clicked, this,
        [=, this] { guarded([=] { system->ButtonClearDataClick(); }); });

    auto* packages = m_packages;
    const std::pair<QPushButton*, void (pages::PackagePage::*)()> pictureButtons[] = {
        {m_ui->Button1, &pages::PackagePage::Button1Click},
        {m_ui->Button2, &pages::PackagePage::Button2Click},
        {m_ui->Button3, &pages::PackagePage::Button3Click},
        {m_ui->Button4, &pages::PackagePage::Button4Click},
        {m_ui->Button5, &pages::PackagePage::Button5Click},
    };
    for (const auto& pictureButton : pictureButtons) {
        const auto handler = pictureButton.second;
        connect(
            pictureButton.first, &QPushButton::clicked, this, [=, this] { guarded([=] { (packages->*handler)(); }); });
    }
    auto* packagePageKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    packagePageKey->setContext(Qt::WindowShortcut);
    connect(packagePageKey, &QShortcut::activated, this, [this] { guarded([this] { togglePackagePage(); }); });
}

void TMainForm::togglePackagePage()
{
    QTabWidget& pages = *m_ui->PageControl1;
    if (pages.currentWidget() == m_ui->TabSheet2) {
        pages.setCurrentWidget(m_ui->TabSheetCode); // leaving the page hides its tab again
    } else {
        pages.setTabVisible(pages.indexOf(m_ui->TabSheet2), true);
        pages.setCurrentWidget(m_ui->TabSheet2);
    }
}

void TMainForm::FormCreate()
{
    catalogue::TableDataset& packages = *m_objects.ADOTable2;
    packages.open();
    m_ui->DBGrid1->clearPickList(2);
    QStringList pickList;
    catalogue::Field& name = packages.fieldByName(QStringLiteral("PACKAGE"));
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
        const quint32 swapped = (entry << 16) | (entry >> 16);
        translation = QStringLiteral("%1").arg(swapped, 8, 16, QLatin1Char('0')).toUpper();
    }
    version.clear();
    if (versioninfo::query(block, QStringLiteral("\\StringFileInfo\\%1\\FileVersion").arg(translation), value))
        version
            = QString::fromLocal8Bit(value.constData(), qsizetype(qstrnlen(value.constData(), size_t(value.size()))));
}

void TMainForm::FormKeyPress(QObject*, QChar& key)
{
    if (key == QChar(27)) {
        key = QChar(0);
        close();
    }
}

void TMainForm::FormCloseQuery(QObject*, bool& canClose)
{
    for (catalogue::DataSource* source : {m_objects.DataSource1.get(), m_objects.DataSource2.get()}) {
        catalogue::Dataset* data = source->dataSet();
        if (!data || !data->isEditing())
            continue;
        data->updateRecord();
        if (!data->modified())
            continue;
        switch (ui::Dialogs::askSave(this, QStringLiteral("当前记录已修改，是否保存？"))) {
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
    if (canClose)
        savePosition(*this);
    event->setAccepted(canClose);
}

void TMainForm::reportDamage(const QString& message)
{
    if (std::exchange(m_damageReported, true))
        return;
    ui::Dialogs::message(this, message, ui::MessageKind::Error);
}

void TMainForm::ShowRecordNumber()
{
    m_lookup->ShowRecordNumber();
}

void TMainForm::ShowPackageImage()
{
    m_lookup->ShowPackageImage();
}

void TMainForm::TabSheetCodeShow()
{
    guarded([this] { m_lookup->refresh(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->TabSheetCode && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The page may be told twice that it shows; it is shown once until it hides again.
        const bool shown = event->type() == QEvent::Show;
        if (shown && !m_codePageShown)
            TabSheetCodeShow();
        m_codePageShown = shown;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != this)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    QChar key = keyEvent->key() == Qt::Key_Escape ? QChar(27)
                                                  : (keyEvent->text().isEmpty() ? QChar(0) : keyEvent->text().front());
    if (key == QChar(27)) {
        FormKeyPress(this, key);
        return key.isNull();
    }
    // Enter presses the default button, unless the focused control wants it itself: a button,
    // which presses itself, a writable memo, or a grid's cell editor.
    const bool enter = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
    if (enter && (keyEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(target)) {
            if (button->isEnabled())
                button->click();
            return true;
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(target); memo && !memo->isReadOnly())
            return false;
        for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<ui::DbGrid*>(w))
                return false;
        if (m_ui->ButtonSearch->isVisible() && m_ui->ButtonSearch->isEnabled()) {
            m_ui->ButtonSearch->click();
            return true;
        }
    }
    return false;
}

} // namespace korvane::app
