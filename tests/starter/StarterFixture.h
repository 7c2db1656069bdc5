/*
 * Gives the starter tests an environment and an installed program of their own. One class replaces
 * an environment variable and puts it back when destroyed; the other copies the starter data into
 * a temporary tree that a test may damage without touching the source tree.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace korvane::testing {

// Sets (or, given nothing, unsets) an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The old value is read while the members are initialised, before the body overwrites it.
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Nested objects for one variable unwind in reverse order, each restoring what it found.
    ~ScopedEnvironment() { set(m_old); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    // Just the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    // Empty when the variable was not set, which is restored by unsetting it.
    std::optional<QByteArray> m_old;
};

// A temporary folder laid out as an installed program: bin/, and share/korvane/ holding copies of
// the starter data of the source tree.
class InstalledLayout
{
public:
    // Uses EXPECT, as the fatal ASSERT macros cannot be used in a constructor.
    InstalledLayout()
    {
        EXPECT_TRUE(m_dir.isValid());
        const QDir root(m_dir.path());
        EXPECT_TRUE(root.mkpath(QStringLiteral("bin")));
        EXPECT_TRUE(root.mkpath(QStringLiteral("share/korvane/samples")));
        EXPECT_TRUE(root.mkpath(QStringLiteral("share/korvane/footprints")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"), sampleFile()));
        const QDir shipped(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp"));
        for (const QString& name : shipped.entryList({QStringLiteral("*.bmp")}, QDir::Files))
            EXPECT_TRUE(QFile::copy(shipped.filePath(name), footprintFolder() + QLatin1Char('/') + name));
    }

    QString binFolder() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString sampleFile() const { return m_dir.filePath(QStringLiteral("share/korvane/samples/sample.ktz")); }
    QString footprintFolder() const { return m_dir.filePath(QStringLiteral("share/korvane/footprints")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace korvane::testing
