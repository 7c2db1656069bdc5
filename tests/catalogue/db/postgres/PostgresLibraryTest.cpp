#include "catalogue/db/postgres/PostgresLibrary.h"

#include "core/Error.h"

#include <QString>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

using namespace korvane;
using korvane::postgres::Functions;
using korvane::postgres::Library;

namespace {

// What the dynamic loader itself says of the file, to find in the message.
QString loaderReason(const char* fileName, const char* function)
{
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return QString::fromLocal8Bit(dlerror());
    dlerror();
    const bool found = dlsym(handle, function) != nullptr;
    const char* reason = dlerror();
    QString text = found || !reason ? QString() : QString::fromLocal8Bit(reason);
    dlclose(handle);
    return text;
}

// A library that is not there, and one that is but is not libpq: either is refused, in words
// that name the file and carry the loader's reason.
TEST(ClientLibrary, FileThatCannotServeIsRefusedNamingItAndWhy)
{
    struct Case
    {
        const char* fileName;
        const char* missing; // the first function the file lacks, or null when the file is not there
    };
    const Case cases[] = {
        {"libkorvane-absent.so.5", nullptr},
        {"libc.so.6", "PQbackendPID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString reason = loaderReason(c.fileName, c.missing ? c.missing : "PQbackendPID");
        ASSERT_FALSE(reason.isEmpty());
        try {
            const Library library(c.fileName);
            ADD_FAILURE() << "loaded";
        } catch (const Error& refused) {
            const std::string message = refused.message().toStdString();
            EXPECT_TRUE(refused.message().startsWith(
                QStringLiteral("无法加载 PostgreSQL 客户端库 ") + QLatin1String(c.fileName)))
                << message;
            EXPECT_TRUE(refused.message().contains(reason)) << message << " lacks " << reason.toStdString();
            if (c.missing) {
                EXPECT_TRUE(refused.message().contains(QLatin1String(c.missing))) << message;
            }
        }
    }
}

// The installed libpq gives every function the program calls, and is the one the process uses.
TEST(ClientLibrary, InstalledLibraryGivesEveryFunction)
{
    const Library library(postgres::libraryName);
    const Functions& functions = library.functions();
#define KORVANE_EXPECT_FUNCTION(name) EXPECT_NE(functions.name, nullptr) << #name;
    KORVANE_LIBPQ_FUNCTIONS(KORVANE_EXPECT_FUNCTION)
#undef KORVANE_EXPECT_FUNCTION
    EXPECT_EQ(postgres::pq().PQexec, functions.PQexec);
}

} // namespace
