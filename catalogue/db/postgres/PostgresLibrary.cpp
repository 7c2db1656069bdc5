#include "catalogue/db/postgres/PostgresLibrary.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <dlfcn.h>

namespace korvane::postgres {

namespace {

Error loadFailure(const char* fileName, const char* reason)
{
    return Error(QCoreApplication::translate("korvane::postgres", "无法加载 PostgreSQL 客户端库 %1：%2")
                     .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(reason ? reason : "")));
}

template <typename Function> void resolve(void* handle, const char* fileName, const char* name, Function& function)
{
    // A null symbol is an error only when dlerror says so; clear what an earlier call left.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (const char* reason = dlerror())
        throw loadFailure(fileName, reason);
    if (!symbol)
        throw loadFailure(fileName, name);
    function = reinterpret_cast<Function>(symbol);
}

} // namespace

void Library::Unload::operator()(void* handle) const noexcept
{
    dlclose(handle);
}

Library::Library(const char* fileName)
    // RTLD_LOCAL: libpq's symbols stay out of the way of every library loaded after it.
    : m_handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        throw loadFailure(fileName, dlerror());
#define KORVANE_LIBPQ_RESOLVE(name) resolve(m_handle.get(), fileName, #name, m_functions.name);
    KORVANE_LIBPQ_FUNCTIONS(KORVANE_LIBPQ_RESOLVE)
#undef KORVANE_LIBPQ_RESOLVE
}

const Functions& loadedFunctions()
{
    // Never unloaded: connections held by statics, or by threads still running at exit, may be
    // finished after static destruction. A constructor that throws leaves the static to the next call.
    static const Library* const library = new Library(libraryName);
    return library->functions();
}

} // namespace korvane::postgres
