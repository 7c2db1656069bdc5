#pragma once

#include <libpq-fe.h>
#include <memory>

// libpq, loaded when a server is first used rather than with the program: a catalogue file never
// needs it, and mapping it with its own libraries (Kerberos, LDAP, TLS) was most of the start-up.
namespace korvane::postgres {

// Each libpq function the program calls, as libpq-fe.h declares it.
#define KORVANE_LIBPQ_FUNCTIONS(X)                                                                                     \
    X(PQbackendPID)                                                                                                    \
    X(PQcancel)                                                                                                        \
    X(PQclear)                                                                                                         \
    X(PQcmdStatus)                                                                                                     \
    X(PQcmdTuples)                                                                                                     \
    X(PQconnectdb)                                                                                                     \
    X(PQconnectdbParams)                                                                                               \
    X(PQconninfoFree)                                                                                                  \
    X(PQconninfoParse)                                                                                                 \
    X(PQconsumeInput)                                                                                                  \
    X(PQenterPipelineMode)                                                                                             \
    X(PQerrorMessage)                                                                                                  \
    X(PQexec)                                                                                                          \
    X(PQexecParams)                                                                                                    \
    X(PQexitPipelineMode)                                                                                              \
    X(PQfinish)                                                                                                        \
    X(PQfreeCancel)                                                                                                    \
    X(PQfreemem)                                                                                                       \
    X(PQftype)                                                                                                         \
    X(PQgetCancel)                                                                                                     \
    X(PQgetCopyData)                                                                                                   \
    X(PQgetResult)                                                                                                     \
    X(PQgetisnull)                                                                                                     \
    X(PQgetlength)                                                                                                     \
    X(PQgetvalue)                                                                                                      \
    X(PQisBusy)                                                                                                        \
    X(PQnfields)                                                                                                       \
    X(PQnotifies)                                                                                                      \
    X(PQnparams)                                                                                                       \
    X(PQntuples)                                                                                                       \
    X(PQparameterStatus)                                                                                               \
    X(PQparamtype)                                                                                                     \
    X(PQpipelineSync)                                                                                                  \
    X(PQputCopyData)                                                                                                   \
    X(PQputCopyEnd)                                                                                                    \
    X(PQresultErrorField)                                                                                              \
    X(PQresultErrorMessage)                                                                                            \
    X(PQresultStatus)                                                                                                  \
    X(PQsendDescribePrepared)                                                                                          \
    X(PQsendPrepare)                                                                                                   \
    X(PQsendQuery)                                                                                                     \
    X(PQsendQueryParams)                                                                                               \
    X(PQsendQueryPrepared)                                                                                             \
    X(PQsetNoticeProcessor)                                                                                            \
    X(PQsetSingleRowMode)                                                                                              \
    X(PQsocket)                                                                                                        \
    X(PQstatus)                                                                                                        \
    X(PQtransactionStatus)                                                                                             \
    X(PQunescapeBytea)

// The functions of one loaded libpq, named as libpq names them: pq().PQexec(connection, sql).
struct Functions
{
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is also the member's name, not an expression.
#define KORVANE_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    KORVANE_LIBPQ_FUNCTIONS(KORVANE_LIBPQ_POINTER)
#undef KORVANE_LIBPQ_POINTER
};

// The file name the program loads libpq by: the library's soname, as the package installs it.
inline constexpr const char* libraryName = "libpq.so.5";

// One loaded copy of libpq, unloaded when its owner goes.
class Library
{
public:
    // Loads fileName (a name the dynamic loader looks up, or a path) and every function of
    // Functions from it; a korvane::Error naming the file and the loader's reason when the file
    // cannot be loaded or lacks one of them.
    explicit Library(const char* fileName);

    const Functions& functions() const { return m_functions; }

private:
    struct Unload
    {
        void operator()(void* handle) const noexcept;
    };

    std::unique_ptr<void, Unload> m_handle;
    Functions m_functions;
};

// The process's libpq, loaded at the first call, by one thread while others wait. Throws the
// Library's Error while it cannot be loaded; a later call tries again.
const Functions& loadedFunctions();

inline const Functions& pq()
{
    // Only the first call pays for the function call; the rest read the reference.
    static const Functions& functions = loadedFunctions();
    return functions;
}

// Type oids of the columns the program reads.
inline constexpr Oid byteaOid = 17;
inline constexpr Oid int8Oid = 20;
inline constexpr Oid int2Oid = 21;
inline constexpr Oid int4Oid = 23;
inline constexpr Oid textOid = 25;
inline constexpr Oid varcharOid = 1043;

// Memory libpq gave, freed by its owner.
struct FreeMemory
{
    void operator()(void* memory) const noexcept { pq().PQfreemem(memory); }
};

} // namespace korvane::postgres
