/*
 * Settles the language of the messages and switches the application's translator to match. The
 * choice comes from the arguments first, then the environment's value, then the Chinese default,
 * and applying it is a separate step that needs the application object.
 */
#include "app/commandline/Language.h"

#include "app/commandline/CommandLine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>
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

void useLanguage(Language language)
{
    // The translator is the application object's child; the pointer forgets it with the object.
    static QPointer<QTranslator> installed;
    // The old translator goes first, so at most one is installed and a repeated call doesn't stack
    // them.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (language == Language::Chinese)
        return;
    auto* english = new QTranslator(QCoreApplication::instance());
    if (!english->load(QStringLiteral(":/i18n/korvane_en.qm"))) {
        // Nothing is installed at this point, so after a failed load the texts stay Chinese.
        delete english;
        throw Error(QStringLiteral("无法载入英文译文 :/i18n/korvane_en.qm：程序中没有这份译文"));
    }
    QCoreApplication::installTranslator(english);
    installed = english;
}

} // namespace korvane::commandline
