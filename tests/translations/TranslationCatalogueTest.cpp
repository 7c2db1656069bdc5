#include "app/commandline/CommandLine.h"
#include "app/commandline/Language.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

const QString sourceDir = QStringLiteral(KORVANE_SOURCE_DIR);
const QString catalogueFile = sourceDir + QStringLiteral("/translations/korvane_en.ts");
// The folders whose texts the window shows and the programs tell.
const QStringList sourceFolders {QStringLiteral("app"), QStringLiteral("ui"), QStringLiteral("core"),
    QStringLiteral("catalogue"), QStringLiteral("maintenance"), QStringLiteral("packages")};

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete"; empty for a finished one
};

QList<Message> readCatalogue(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QList<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

bool hasChinese(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
    });
}

// The placeholders %1..%99 a text fills, sorted.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

// The string literals of a C++ file outside its comments, roughly unescaped.
QStringList literalsOf(const QString& code)
{
    QStringList literals;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'/') {
            i = code.indexOf(u'\n', i);
            if (i < 0)
                break;
        } else if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'*') {
            i = code.indexOf(QStringLiteral("*/"), i);
            if (i < 0)
                break;
        } else if (c == u'\'') {
            // A character literal, '"' among them.
            while (++i < code.size() && code[i] != u'\'')
                if (code[i] == u'\\')
                    ++i;
        } else if (c == u'"') {
            QString literal;
            while (++i < code.size() && code[i] != u'"') {
                if (code[i] == u'\\' && i + 1 < code.size()) {
                    const QChar escaped = code[++i];
                    literal += escaped == u'n' ? QChar(u'\n') : escaped;
                } else {
                    literal += code[i];
                }
            }
            literals << literal;
        }
    }
    return literals;
}

} // namespace

// Every text of the catalogue has its English form: none is unfinished or left over, each fills
// the placeholders its Chinese source fills, keeps its line ends and accelerator, and is English.
TEST(TranslationCatalogue, EveryTextHasAFinishedEnglishForm)
{
    const QList<Message> messages = readCatalogue(catalogueFile);
    ASSERT_GT(messages.size(), 300);
    for (const Message& message : messages) {
        SCOPED_TRACE((message.context + QStringLiteral(": ") + message.source).toStdString());
        EXPECT_TRUE(message.type.isEmpty()) << message.type.toStdString();
        EXPECT_FALSE(message.translation.isEmpty());
        EXPECT_FALSE(hasChinese(message.translation)) << message.translation.toStdString();
        EXPECT_EQ(placeholders(message.translation), placeholders(message.source)) << message.translation.toStdString();
        EXPECT_EQ(message.translation.endsWith(u'\n'), message.source.endsWith(u'\n'));
        EXPECT_EQ(message.translation.count(u'\n') > 0, message.source.count(u'\n') > 0);
        if (message.source.contains(QStringLiteral("(&"))) {
            EXPECT_TRUE(message.translation.contains(u'&')) << message.translation.toStdString();
        }
    }
}

// The catalogue holds exactly the texts lupdate finds in the sources today: a text wrapped for
// translation and missing here, or one here that the sources no longer have, fails.
TEST(TranslationCatalogue, HoldsEveryTranslatableTextOfTheSources)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fresh = folder.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    lupdate.setWorkingDirectory(sourceDir);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(KORVANE_LUPDATE),
        QStringList {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-source-language"),
            QStringLiteral("zh_CN"), QStringLiteral("-target-language"), QStringLiteral("en")}
            + sourceFolders + QStringList {QStringLiteral("-ts"), fresh});
    ASSERT_TRUE(lupdate.waitForFinished(-1));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    auto keys = [](const QList<Message>& messages) {
        QSet<QString> set;
        for (const Message& message : messages)
            set.insert(message.context + u'\x1f' + message.source);
        return set;
    };
    const QSet<QString> inSources = keys(readCatalogue(fresh));
    const QSet<QString> inCatalogue = keys(readCatalogue(catalogueFile));
    for (const QString& key : inSources - inCatalogue)
        ADD_FAILURE() << "not in translations/korvane_en.ts (run scripts/update-translations.sh): "
                      << key.toStdString();
    for (const QString& key : inCatalogue - inSources)
        ADD_FAILURE() << "no longer in the sources: " << key.toStdString();
    EXPECT_FALSE(inSources.isEmpty());
}

// A Chinese text in the sources is one the catalogue translates: every string literal with
// Chinese in it is (part of) a source text of the catalogue. The few left are told why.
TEST(TranslationCatalogue, EveryChineseLiteralOfTheSourcesIsTranslated)
{
    QString sources;
    for (const Message& message : readCatalogue(catalogueFile))
        sources += message.source + u'\x1f';
    const QSet<QString> untranslated {
        // A font family's name, not a text.
        QStringLiteral("宋体"),
        // Written before any application object exists (korvane --help, --version), or without
        // allocating when memory ran out.
        QStringLiteral("korvane: 无法写入标准输出。\n"),
        QStringLiteral("korvane-cli: 内存不足：命令所需的内存超出了可用的内存，命令没有完成。\n"),
        // Told when the English catalogue itself is missing.
        QStringLiteral("无法载入英文译文 :/i18n/korvane_en.qm：程序中没有这份译文"),
    };
    int checked = 0;
    for (const QString& folder : sourceFolders) {
        QDirIterator files(sourceDir + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            for (const QString& literal : literalsOf(QString::fromUtf8(file.readAll()))) {
                if (!hasChinese(literal) || untranslated.contains(literal))
                    continue;
                ++checked;
                EXPECT_TRUE(sources.contains(literal)) << path.toStdString() << ": \"" << literal.toStdString() << '"';
            }
        }
    }
    EXPECT_GT(checked, 300);
}

// The catalogue is built into the programs: English translates, Chinese takes it away again.
TEST(TranslationCatalogue, IsBuiltInAndInstalledByLanguage)
{
    int argc = 1;
    char name[] = "translation_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    using korvane::commandline::Language;
    const char* context = "korvane::commandline";
    korvane::commandline::useLanguage(Language::English);
    EXPECT_EQ(QCoreApplication::translate(context, "未知选项 %1"), QStringLiteral("unknown option %1"));
    korvane::commandline::useLanguage(Language::English);
    EXPECT_EQ(QCoreApplication::translate(context, "未知选项 %1"), QStringLiteral("unknown option %1"));
    korvane::commandline::useLanguage(Language::Chinese);
    EXPECT_EQ(QCoreApplication::translate(context, "未知选项 %1"), QStringLiteral("未知选项 %1"));
}

// Which language a command line and the environment ask for.
TEST(TranslationCatalogue, TheLanguageAskedFor)
{
    using korvane::commandline::Language;
    struct Case
    {
        QStringList arguments;
        QByteArray environment;
        Language language;
    };
    const QString program = QStringLiteral("korvane");
    const Case cases[] = {
        {{program}, {}, Language::Chinese},
        {{program}, "en", Language::English},
        {{program}, "zh", Language::Chinese},
        {{program, QStringLiteral("--language"), QStringLiteral("en")}, {}, Language::English},
        {{program, QStringLiteral("--language=en"), QStringLiteral("clear")}, {}, Language::English},
        {{program, QStringLiteral("--language"), QStringLiteral("zh")}, "en", Language::Chinese},
        {{program, QStringLiteral("--language=zh"), QStringLiteral("--language=en")}, {}, Language::English},
        // After "--" it is a file's name.
        {{program, QStringLiteral("--"), QStringLiteral("--language=en")}, {}, Language::Chinese},
        // A value the parser will call missing.
        {{program, QStringLiteral("--language")}, "en", Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.arguments.join(u' ') + QStringLiteral(" KORVANE_LANGUAGE=") + c.environment).toStdString());
        EXPECT_EQ(korvane::commandline::languageAsked(c.arguments, c.environment), c.language);
    }
    EXPECT_THROW(korvane::commandline::languageAsked({program, QStringLiteral("--language=EN")}, {}),
        korvane::commandline::UsageError);
    EXPECT_THROW(korvane::commandline::languageAsked({program}, "english"), korvane::commandline::UsageError);
}
