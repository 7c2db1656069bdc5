#include "app/commandline/Language.h"

#include "app/commandline/CommandLine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <optional>

namespace korvane::commandline {

namespace {

const QString languageOptionName = QStringLiteral("--language");

Language languageNamed(const QString& name, const QString& where)
{
    if (name == QLatin1String("zh"))
        return Language::Chinese;
    if (name == QLatin1String("en"))
        return Language::English;
    throw UsageError(QCoreApplication::translate("korvane::commandline", "%1 的值 %2 不是 zh 或 en").arg(where, name));
}

} // namespace

Language languageAsked(const QStringList& arguments, const QByteArray& environmentValue)
{
    // Looked for ahead of the parsers, so that their own faults are told in the language asked for.
    std::optional<QString> named;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        // The last option wins: "--language=zh --language en" gives en. The name has 10
        // characters, so the value after "=" starts at index 11. A bare option at the very end
        // names nothing here.
        if (argument.startsWith(languageOptionName + QLatin1Char('=')))
            named = argument.sliced(languageOptionName.size() + 1);
        else if (argument == languageOptionName && i + 1 < arguments.size())
            named = arguments[++i];
    }
    if (named)
        return languageNamed(*named, languageOptionName);
    if (!environmentValue.isEmpty())
        return languageNamed(QString::fromUtf8(environmentValue), QStringLiteral("KORVANE_LANGUAGE"));
    return Language::Chinese;
}

QByteArray languageOfEnvironment()
{
    return qgetenv("KORVANE_LANGUAGE");
}

namespace {

// Takes the translator installed before away and, given a catalogue, installs one that has read it;
// false when it cannot be read. A translator leaves the application's list as it goes.
bool replaceTranslator(
    std::unique_ptr<QTranslator>& installed, const QString& catalogue = {}, const QString& folder = {})
{
    installed.reset();
    if (catalogue.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace

void useLanguage(Language language)
{
    static std::unique_ptr<QTranslator> installed;
    const QString english = QStringLiteral(":/i18n/korvane_en.qm");
    if (!replaceTranslator(installed, language == Language::English ? english : QString()))
        throw Error(QStringLiteral("无法载入英文译文 :/i18n/korvane_en.qm：程序中没有这份译文"));
}

void useQtTranslations(Language language)
{
    static std::unique_ptr<QTranslator> installed;
    // Missing, Qt's texts stay in English; the window works all the same.
    replaceTranslator(installed, language == Language::Chinese ? QStringLiteral("qtbase_zh_CN") : QString(),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace korvane::commandline
