#pragma once

#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <string>

// Files written by other programs stay outside the repository, in the folder KORVANE_SHARED_DIR/fixtures
// the build names. A clone without it skips the tests that read them; a build configured with
// KORVANE_REQUIRE_FIXTURES fails them instead, so that CI cannot skip them unnoticed.
namespace korvane::test {

inline QString fixtureFolder(const char* name)
{
    return QStringLiteral(KORVANE_FIXTURES_DIR "/") + QLatin1String(name);
}

inline QString fixturePath(const char* folder, const QString& file)
{
    return fixtureFolder(folder) + QLatin1Char('/') + file;
}

inline bool haveFixtures(const char* folder)
{
    return QDir(fixtureFolder(folder)).exists();
}

inline std::string missingFixturesText(const char* folder)
{
    return "the fixture folder " + QDir::cleanPath(fixtureFolder(folder)).toStdString()
           + " is missing; point the CMake setting KORVANE_SHARED_DIR at the folder that holds fixtures/";
}

} // namespace korvane::test

// In a test body or SetUp: skips the test when the fixture folder is missing, or fails it when the
// build requires every fixture.
#define KORVANE_NEED_FIXTURES(folder)                                                                                  \
    do {                                                                                                               \
        if (!::korvane::test::haveFixtures(folder)) {                                                                  \
            if (KORVANE_FIXTURES_REQUIRED)                                                                             \
                GTEST_FAIL() << ::korvane::test::missingFixturesText(folder);                                          \
            else                                                                                                       \
                GTEST_SKIP() << ::korvane::test::missingFixturesText(folder);                                          \
        }                                                                                                              \
    } while (false)
