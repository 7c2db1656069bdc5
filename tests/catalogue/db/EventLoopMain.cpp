#include <QCoreApplication>
#include <gtest/gtest.h>

// For cases that wait on events: an application object, and so an event loop, for the run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
