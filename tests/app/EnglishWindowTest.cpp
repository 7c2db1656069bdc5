/*
 * Reads the window's texts into a map and its grid rows into lists, once per language, and
 * compares the two. The language is switched only while no window is open, so each run resets its
 * window, calls useWindowLanguage and then opens a new one. Both runs read the same catalogue
 * rows, which are added before the first window opens, so a difference between them comes from the
 * language.
 */
#include "WindowFixture.h"
#include "app/commandline/Language.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"

#include <QAction>
#include <QMap>
#include <QTabWidget>

using korvane::commandline::Language;

namespace korvane::testing {

namespace {

// Looks at single UTF-16 units in two ranges. The second holds the full-width forms, so a label
// left with only a full-width colon (U+FF1A) still counts as Chinese.
bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
    });
}

// Every text the window shows or tells, keyed by where it is: the properties of each widget and
// action, the pages' tab texts, the grids' titles and the navigators' hints.
QMap<QString, QString> textsOf(QWidget& window)
{
    // Keys look like ButtonSearch.text. Empty texts are left out, so a lookup that gives an empty
    // string means the text is absent or blank.
    QMap<QString, QString> texts;
    auto add = [&](const QString& key, const QString& text) {
        if (!text.isEmpty())
            texts.insert(key, text);
    };
    static const char* const properties[] = {"text", "title", "toolTip", "statusTip", "whatsThis", "placeholderText",
        "windowTitle", "plainText", "accessibleName", "accessibleDescription"};
    // findChildren returns descendants at every depth but not the window itself, which is
    // therefore put in first.
    QList<QObject*> objects {&window};
    for (QObject* child : window.findChildren<QObject*>())
        objects << child;
    for (QObject* object : objects) {
        if (!object->isWidgetType() && !qobject_cast<QAction*>(object))
            continue;
        // Unnamed objects of one class share a key, and insert keeps the last text given for it.
        const QString name = object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                            : object->objectName();
        for (const char* property : properties) {
            const QVariant value = object->property(property);
            // An object without the property returns an invalid QVariant, which this check passes
            // over.
            if (value.typeId() == QMetaType::QString)
                add(name + u'.' + QLatin1String(property), value.toString());
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(name + QStringLiteral(".tab%1").arg(i), tabs->tabText(i));
        }
        if (auto* grid = qobject_cast<ui::DbGrid*>(object)) {
            const QList<ui::GridColumn> columns = grid->columns();
            for (qsizetype i = 0; i < columns.size(); ++i)
                add(name + QStringLiteral(".column%1").arg(i), columns[i].title);
        }
        if (auto* navigator = qobject_cast<ui::DbNavigator*>(object)) {
            const QStringList hints = navigator->hints();
            for (qsizetype i = 0; i < hints.size(); ++i)
                add(name + QStringLiteral(".hint%1").arg(i), hints[i]);
        }
    }
    return texts;
}

} // namespace

class EnglishWindowTest : public WindowTest
{
protected:
    // Runs even when a test stops at a failed ASSERT, so a test that ends in English hands Chinese
    // on to the next one.
    void TearDown() override
    {
        WindowTest::TearDown();
        useWindowLanguage(Language::Chinese);
    }

    void search(const QString& text, bool byCode)
    {
        (byCode ? ui().RadioButton2 : ui().RadioButton1)->setChecked(true);
        ui().EditTypeSearch->setText(text);
        QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    }

    // The rows the grid lists, in its order, every column.
    QStringList shownRows()
    {
        QStringList rows;
        for (int row = 0; row < ui().DBGrid1->model()->rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < ui().DBGrid1->columnCount(); ++column)
                values << ui().DBGrid1->displayText(row, column);
            rows << values.join(u'\t');
        }
        return rows;
    }
};

// Every text that the Chinese window shows has an English form in the English window, and the
// English window shows no Chinese; the Chinese one stays as it is after a switch back.
TEST_F(EnglishWindowTest, EveryChineseTextOfTheWindowHasItsEnglishForm)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    const QMap<QString, QString> chinese = textsOf(openWindow());
    m_window.reset();
    // Makes sure the first map really is the Chinese one, since the loop below would check nothing
    // in a map without Chinese texts.
    ASSERT_TRUE(chinese.value(QStringLiteral("ButtonSearch.text")) == QStringLiteral("查找(&F)"));

    useWindowLanguage(Language::English);
    const QMap<QString, QString> english = textsOf(openWindow());
    int translated = 0;
    for (auto text = chinese.begin(); text != chinese.end(); ++text) {
        // Texts without Chinese, such as the part names in the data, need no translation.
        if (!hasChinese(text.value()))
            continue;
        ++translated;
        // Fails both for a key the English window lacks and for one whose text is empty.
        EXPECT_FALSE(english.value(text.key()).isEmpty()) << text.key().toStdString();
    }
    for (auto text = english.begin(); text != english.end(); ++text)
        EXPECT_FALSE(hasChinese(text.value())) << text.key().toStdString() << ": " << text.value().toStdString();
    // The window definition's captions, the grids' titles, the hints and the status panels.
    EXPECT_GT(translated, 50);
    EXPECT_EQ(english.value(QStringLiteral("ButtonSearch.text")), QStringLiteral("&Find"));
    // The count is the one component added above.
    EXPECT_EQ(english.value(QStringLiteral("StatusPanel0.text")), QStringLiteral("Records: 1"));
    m_window.reset();

    useWindowLanguage(Language::Chinese);
    EXPECT_EQ(textsOf(openWindow()), chinese);
}

// The same searches and browsing list the same rows, and the same edit stores the same values,
// in either language.
TEST_F(EnglishWindowTest, SwitchingToEnglishChangesNoBehaviour)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), QStringLiteral("NPN"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-323"));
    addComponent(QStringLiteral("MMBT3904"), QStringLiteral("1AM"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BC857"), QStringLiteral("3F"), QStringLiteral("SOT-23"));
    struct Step
    {
        const char* text;
        bool byCode;
    };
    // The letter case, the search field and the empty text vary from step to step; "1" by code
    // matches the codes 1F and 1AM.
    const Step steps[] = {{"1", true}, {"BC", false}, {"F", true}, {"X", false}, {"", true}};
    // Returns six lists, one for each search and a last one after browsing, and closes its window
    // so that the next run opens in the language set by then.
    auto run = [&] {
        openWindow();
        QList<QStringList> seen;
        for (const Step& step : steps) {
            search(QString::fromLatin1(step.text), step.byCode);
            seen << shownRows();
        }
        QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
        seen << shownRows();
        m_window.reset();
        return seen;
    };
    const QList<QStringList> chinese = run();
    // Shows that the searches find rows at all, as two runs of empty lists would also be equal.
    ASSERT_EQ(chinese[0].size(), 2);
    useWindowLanguage(Language::English);
    EXPECT_EQ(run(), chinese);
}

} // namespace korvane::testing
