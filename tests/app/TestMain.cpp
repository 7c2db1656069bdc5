#include "app/Application.h"
#include "app/commandline/Language.h"
#include "support/PrivateSettings.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the cases at build time, where there may be no window system at all.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const korvane::testing::PrivateSettingsFolder settings;
    korvane::app::Application application(argc, argv);
    // Qt's own texts in Chinese, as the program starts.
    korvane::commandline::useQtTranslations(korvane::commandline::Language::Chinese);
    return RUN_ALL_TESTS();
}
