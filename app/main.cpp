#include "app/Application.h"
#include "app/LaunchFile.h"
#include "app/MainForm.h"
#include "app/commandline/CommandLine.h"
#include "app/commandline/Language.h"
#include "app/starter/Starter.h"
#include "app/starter/WindowCommandLine.h"
#include "catalogue/db/Wait.h"
#include "core/Error.h"
#include "core/FileName.h"

#include <QMessageBox>
#include <cstdio>
#include <optional>

namespace {

// The text on standard output; a failed write is told on stderr and the status is 1.
int printed(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0)
        return 0;
    std::fputs("korvane: 无法写入标准输出。\n", stderr);
    return 1;
}

// The fault in one line and how to see the usage, on stderr; status 2.
int usageError(const korvane::commandline::UsageError& error)
{
    std::fputs(
        korvane::commandline::usageErrorText(QStringLiteral("korvane"), error.message()).toUtf8().constData(), stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the window system is reached, which a terminal without a display lacks.
    const korvane::starter::InformationAsked asked
        = korvane::starter::informationAsked(korvane::commandline::arguments(argc, argv));
    if (asked.help)
        return printed(korvane::starter::windowUsage());

    using korvane::commandline::Language;
    Language language = Language::Chinese;
    {
        // A translation needs an application object: a plain one tells the early faults in English.
        int earlyArgc = 1;
        std::optional<QCoreApplication> early;
        try {
            language = korvane::commandline::languageAsked(
                korvane::commandline::arguments(argc, argv), korvane::commandline::languageOfEnvironment());
            if (language == Language::English) {
                early.emplace(earlyArgc, argv);
                korvane::commandline::useLanguage(language);
            }
            korvane::starter::judgeBeforeTheWindowSystem(korvane::commandline::arguments(argc, argv));
        } catch (const korvane::commandline::UsageError& error) {
            return usageError(error);
        }
    }
    if (asked.version)
        return printed(korvane::commandline::versionLine(QStringLiteral("korvane")) + QLatin1Char('\n'));

    korvane::app::Application application(argc, argv);
    std::unique_ptr<korvane::app::TMainForm> window;
    try {
        korvane::commandline::useLanguage(language);
        if (const QString ignored = korvane::db::waitLimitProblem(); !ignored.isEmpty())
            std::fputs(QStringLiteral("korvane: %1\n").arg(ignored).toUtf8().constData(), stderr);
        korvane::commandline::useQtTranslations(language);
        korvane::app::TMainForm::Options options;
        // What Qt left of the arguments once it took its own (-platform, -style).
        options.databasePath = korvane::starter::catalogueForLaunch(
            korvane::commandline::arguments(argc, argv), QCoreApplication::applicationDirPath());
        window = std::make_unique<korvane::app::TMainForm>(options);
    } catch (const korvane::commandline::UsageError& error) {
        return usageError(error);
    } catch (const korvane::Error& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Korvane"), korvane::readableNames(error.message()));
        return 1;
    }
    window->show();
    // The arguments Qt left, with a file name's own bytes.
    korvane::app::offerFileOfArguments(*window, korvane::commandline::arguments(argc, argv));
    return application.exec();
}
