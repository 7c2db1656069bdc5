#include "app/Application.h"
#include "support/PrivateSettings.h"

#include <cstdio>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the cases at build time, where there may be no window system at all.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (geteuid() == 0) {
        // Root may write any file; the tests need a user whom permissions bind.
        const passwd* nobody = getpwnam("nobody");
        const gid_t group = nobody ? nobody->pw_gid : 65534;
        const uid_t user = nobody ? nobody->pw_uid : 65534;
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) {
            std::perror("cannot give up root rights");
            return 1;
        }
    }
    const korvane::testing::PrivateSettingsFolder settings;
    korvane::app::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
