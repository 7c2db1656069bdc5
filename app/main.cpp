#include "app/Application.h"
#include "app/LaunchFile.h"
#include "app/MainForm.h"
#include "app/starter/Starter.h"
#include "catalogue/Error.h"

#include <QMessageBox>

int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    std::unique_ptr<korvane::app::TMainForm> window;
    try {
        korvane::app::TMainForm::Options options;
        options.databasePath
            = korvane::starter::catalogueForLaunch(application.arguments(), QCoreApplication::applicationDirPath());
        window = std::make_unique<korvane::app::TMainForm>(options);
    } catch (const korvane::Error& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Korvane"), error.message());
        return 1;
    }
    window->show();
    korvane::app::offerFileOfArguments(*window, application.arguments());
    return application.exec();
}
