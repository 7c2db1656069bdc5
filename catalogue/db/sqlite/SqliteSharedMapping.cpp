#include "catalogue/db/sqlite/SqliteSharedMapping.h"

#include "core/HeldFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace korvane::sqlite {

namespace {

std::optional<FileKey> fileKey(const char* path)
{
    struct stat status
    { };
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return std::nullopt;
    return FileKey {status.st_dev, status.st_ino};
}

// The file as SQLite's layer for the platform opens it, read-only, to map it. Closing any
// descriptor of a file drops every lock the process holds on it, those of every connection; that
// layer keeps the descriptor of a file it closes open until no connection of the process holds a
// lock on the file, where one of the program's own would be closed at once.
class PlatformFile
{
public:
    explicit PlatformFile(sqlite3_vfs* platform)
        : m_space(new char[std::size_t(platform->szOsFile)]())
        , m_file(reinterpret_cast<sqlite3_file*>(m_space.get()))
        , m_platform(platform)
    { }
    ~PlatformFile()
    {
        if (m_bytes)
            m_file->pMethods->xUnfetch(m_file, 0, const_cast<char*>(m_bytes));
        if (m_file->pMethods)
            m_file->pMethods->xClose(m_file);
    }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // The file a connection's file name names, mapped as far as the layer maps (its limit and
    // the file's size); false when it cannot be.
    bool map(sqlite3_filename connectionFile)
    {
        m_name.reset(sqlite3_create_filename(sqlite3_filename_database(connectionFile),
            sqlite3_filename_journal(connectionFile), sqlite3_filename_wal(connectionFile), 0, nullptr));
        int flags = 0;
        if (!m_name
            || m_platform->xOpen(m_platform, m_name.get(), m_file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags)
                   != SQLITE_OK
            || !m_file->pMethods || m_file->pMethods->iVersion < 3)
            return false;
        const sqlite3_io_methods& methods = *m_file->pMethods;
        sqlite3_int64 size = 0;
        if (methods.xFileSize(m_file, &size) != SQLITE_OK)
            return false;
        sqlite3_int64 asked = size;
        sqlite3_int64 limit = -1;
        if (methods.xFileControl(m_file, SQLITE_FCNTL_MMAP_SIZE, &asked) != SQLITE_OK
            || methods.xFileControl(m_file, SQLITE_FCNTL_MMAP_SIZE, &limit) != SQLITE_OK)
            return false;
        // The layer gives pages only where a few hundred bytes of the mapping follow them.
        constexpr sqlite3_int64 pastTheEnd = 256;
        const sqlite3_int64 mapped
            = std::min({size, limit, sqlite3_int64(std::numeric_limits<int>::max())}) - pastTheEnd;
        void* bytes = nullptr;
        if (mapped < 100 || methods.xFetch(m_file, 0, int(mapped), &bytes) != SQLITE_OK || !bytes)
            return false;
        m_bytes = static_cast<const char*>(bytes);
        m_size = mapped;
        return true;
    }

    const char* bytes() const { return m_bytes; }
    sqlite3_int64 size() const { return m_size; }

private:
    struct FreeName
    {
        void operator()(sqlite3_filename name) const noexcept { sqlite3_free_filename(name); }
    };

    std::unique_ptr<char[]> m_space;
    sqlite3_file* m_file;
    sqlite3_vfs* m_platform;
    std::unique_ptr<const char, FreeName> m_name;
    const char* m_bytes = nullptr;
    sqlite3_int64 m_size = 0;
};

struct Mapping
{
    FileKey key {};
    std::unique_ptr<PlatformFile> file;
    const char* bytes = nullptr;
    sqlite3_int64 size = 0;
    int users = 0;
};

// One read-only mapping a file, whatever the number of connections reading it.
class Mappings
{
public:
    // The file's mapping, made for the first user; nullptr when it cannot be mapped.
    Mapping* acquire(sqlite3_vfs* platform, sqlite3_filename path)
    {
        const std::optional<FileKey> key = fileKey(path);
        if (!key)
            return nullptr;
        std::lock_guard lock(m_mutex);
        auto slot = m_mappings.find(*key);
        if (slot == m_mappings.end()) {
            auto file = std::make_unique<PlatformFile>(platform);
            // Mapped only when the name still names the file it named a moment before.
            if (!file->map(path) || fileKey(path) != key)
                return nullptr;
            Mapping made {*key, nullptr, file->bytes(), file->size()};
            made.file = std::move(file);
            slot = m_mappings.emplace(*key, std::move(made)).first;
        }
        ++slot->second.users;
        return &slot->second;
    }

    void release(Mapping* mapping)
    {
        // Closed outside the lock: the platform's layer takes locks of its own to close it.
        std::map<FileKey, Mapping>::node_type gone;
        std::lock_guard lock(m_mutex);
        if (--mapping->users == 0)
            gone = m_mappings.extract(mapping->key);
    }

private:
    std::mutex m_mutex;
    std::map<FileKey, Mapping> m_mappings;
};

Mappings& mappings()
{
    static Mappings shared;
    return shared;
}

// The file SQLite sees; the platform layer's own file follows it in the same allocation.
struct SharedFile
{
    sqlite3_file base;
    sqlite3_vfs* platform = nullptr;
    sqlite3_filename path = nullptr;
    bool mainDatabase = false;
    std::optional<FileKey> held; // the main database file as HeldFiles notes it
    sqlite3_int64 wanted = 0; // the connection's mapping size, 0: it reads every page
    Mapping* mapping = nullptr;
    bool unmappable = false;
    sqlite3_int64 limit = 0; // how much of the mapping stands for this connection's file
    bool limitCurrent = false;
    int pagesOut = 0;
};

constexpr std::size_t realOffset = (sizeof(SharedFile) + 15) & ~std::size_t(15);

SharedFile* shared(sqlite3_file* file)
{
    return reinterpret_cast<SharedFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset);
}

const sqlite3_io_methods& realMethods(sqlite3_file* file)
{
    return *real(file)->pMethods;
}

sqlite3_vfs* platform(sqlite3_vfs* layer)
{
    return static_cast<sqlite3_vfs*>(layer->pAppData);
}

// The mapping stands for the connection's file up to the file's size, as long as it maps that
// very file: a file put in its place since the connection opened has another header.
void checkLimit(sqlite3_file* file)
{
    SharedFile& f = *shared(file);
    f.limitCurrent = true;
    f.limit = 0;
    sqlite3_int64 size = 0;
    if (realMethods(file).xFileSize(real(file), &size) != SQLITE_OK)
        return;
    constexpr int header = 100;
    char head[header];
    if (size < header || realMethods(file).xRead(real(file), head, header, 0) != SQLITE_OK
        || std::memcmp(head, f.mapping->bytes, header) != 0)
        return;
    f.limit = std::min(size, f.mapping->size);
}

void dropMapping(SharedFile& f)
{
    if (f.mapping)
        mappings().release(f.mapping);
    f.mapping = nullptr;
    f.limitCurrent = false;
}

int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
{
    *pages = nullptr;
    SharedFile& f = *shared(file);
    if (!f.mainDatabase || f.wanted <= 0 || f.unmappable)
        return SQLITE_OK;
    if (!f.mapping) {
        f.mapping = mappings().acquire(f.platform, f.path);
        f.unmappable = !f.mapping;
        if (!f.mapping)
            return SQLITE_OK;
    }
    if (!f.limitCurrent)
        checkLimit(file);
    if (offset >= 0 && offset + amount <= std::min(f.limit, f.wanted)) {
        *pages = const_cast<char*>(f.mapping->bytes + offset);
        ++f.pagesOut;
    }
    return SQLITE_OK;
}

int unfetch(sqlite3_file* file, sqlite3_int64, void* pages)
{
    SharedFile& f = *shared(file);
    if (pages)
        --f.pagesOut;
    else
        // SQLite's word that the file may have changed since (another connection wrote it, or
        // shrank it): its size is looked at again before the next page.
        f.limitCurrent = false;
    return SQLITE_OK;
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    SharedFile& f = *shared(file);
    const sqlite3_int64 asked = op == SQLITE_FCNTL_MMAP_SIZE ? *static_cast<sqlite3_int64*>(argument) : -1;
    const int rc = realMethods(file).xFileControl(real(file), op, argument);
    if (op == SQLITE_FCNTL_MMAP_SIZE && rc == SQLITE_OK && asked >= 0 && f.pagesOut == 0) {
        f.wanted = asked;
        if (asked == 0)
            dropMapping(f);
    }
    return rc;
}

int closeFile(sqlite3_file* file)
{
    SharedFile& f = *shared(file);
    dropMapping(f);
    const int rc = realMethods(file).xClose(real(file));
    if (f.held)
        noteCatalogueClosed(*f.held);
    return rc;
}

int readFile(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    return realMethods(file).xRead(real(file), out, amount, offset);
}

int writeFile(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset)
{
    return realMethods(file).xWrite(real(file), bytes, amount, offset);
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    shared(file)->limitCurrent = false;
    return realMethods(file).xTruncate(real(file), size);
}

int syncFile(sqlite3_file* file, int flags)
{
    return realMethods(file).xSync(real(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file).xFileSize(real(file), size);
}

int lockFile(sqlite3_file* file, int level)
{
    return realMethods(file).xLock(real(file), level);
}

int unlockFile(sqlite3_file* file, int level)
{
    return realMethods(file).xUnlock(real(file), level);
}

int checkReservedLock(sqlite3_file* file, int* reserved)
{
    return realMethods(file).xCheckReservedLock(real(file), reserved);
}

int sectorSize(sqlite3_file* file)
{
    return realMethods(file).xSectorSize(real(file));
}

int deviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file).xDeviceCharacteristics(real(file));
}

int shmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** mapped)
{
    return realMethods(file).xShmMap(real(file), region, regionSize, extend, mapped);
}

int shmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realMethods(file).xShmLock(real(file), offset, n, flags);
}

void shmBarrier(sqlite3_file* file)
{
    realMethods(file).xShmBarrier(real(file));
}

int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(file).xShmUnmap(real(file), deleteFlag);
}

// The methods of each version the platform's files may have, so that SQLite sees what they can do.
sqlite3_io_methods methodsOfVersion(int version)
{
    sqlite3_io_methods methods {version, closeFile, readFile, writeFile, truncateFile, syncFile, fileSize, lockFile,
        unlockFile, checkReservedLock, fileControl, sectorSize, deviceCharacteristics, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr};
    if (version >= 2) {
        methods.xShmMap = shmMap;
        methods.xShmLock = shmLock;
        methods.xShmBarrier = shmBarrier;
        methods.xShmUnmap = shmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = fetch;
        methods.xUnfetch = unfetch;
    }
    return methods;
}

const sqlite3_io_methods* methodsFor(int version)
{
    static const sqlite3_io_methods versions[3] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};
    return &versions[std::clamp(version, 1, 3) - 1];
}

int openFile(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = new (file) SharedFile {};
    f->base.pMethods = nullptr;
    f->platform = platform(layer);
    f->path = name;
    f->mainDatabase = name && (flags & SQLITE_OPEN_MAIN_DB);
    sqlite3_file* inner = real(file);
    inner->pMethods = nullptr;
    const int rc = platform(layer)->xOpen(platform(layer), name, inner, flags, outFlags);
    // A platform file without methods needs no close; one with them is closed through ours.
    if (inner->pMethods)
        f->base.pMethods = methodsFor(inner->pMethods->iVersion);
    if (inner->pMethods && f->mainDatabase)
        f->held = noteCatalogueOpened(name);
    return rc;
}

int deleteFile(sqlite3_vfs* layer, const char* name, int syncDirectory)
{
    return platform(layer)->xDelete(platform(layer), name, syncDirectory);
}

int accessFile(sqlite3_vfs* layer, const char* name, int flags, int* result)
{
    return platform(layer)->xAccess(platform(layer), name, flags, result);
}

int fullPathname(sqlite3_vfs* layer, const char* name, int size, char* out)
{
    return platform(layer)->xFullPathname(platform(layer), name, size, out);
}

void* dlOpen(sqlite3_vfs* layer, const char* name)
{
    return platform(layer)->xDlOpen(platform(layer), name);
}

void dlError(sqlite3_vfs* layer, int size, char* message)
{
    platform(layer)->xDlError(platform(layer), size, message);
}

void (*dlSym(sqlite3_vfs* layer, void* library, const char* symbol))()
{
    return platform(layer)->xDlSym(platform(layer), library, symbol);
}

void dlClose(sqlite3_vfs* layer, void* library)
{
    platform(layer)->xDlClose(platform(layer), library);
}

int randomness(sqlite3_vfs* layer, int size, char* out)
{
    return platform(layer)->xRandomness(platform(layer), size, out);
}

int sleepFor(sqlite3_vfs* layer, int microseconds)
{
    return platform(layer)->xSleep(platform(layer), microseconds);
}

int currentTime(sqlite3_vfs* layer, double* now)
{
    return platform(layer)->xCurrentTime(platform(layer), now);
}

int lastError(sqlite3_vfs* layer, int size, char* message)
{
    return platform(layer)->xGetLastError(platform(layer), size, message);
}

int currentTimeInt64(sqlite3_vfs* layer, sqlite3_int64* now)
{
    return platform(layer)->xCurrentTimeInt64(platform(layer), now);
}

sqlite3_vfs registered()
{
    sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
    sqlite3_vfs layer {};
    // Version 2 at most: the system calls of the platform's layer are its own to replace.
    layer.iVersion = std::min(below->iVersion, 2);
    layer.szOsFile = int(realOffset) + below->szOsFile;
    layer.mxPathname = below->mxPathname;
    layer.zName = "korvane-shared-mapping";
    layer.pAppData = below;
    layer.xOpen = openFile;
    layer.xDelete = deleteFile;
    layer.xAccess = accessFile;
    layer.xFullPathname = fullPathname;
    layer.xDlOpen = dlOpen;
    layer.xDlError = dlError;
    layer.xDlSym = dlSym;
    layer.xDlClose = dlClose;
    layer.xRandomness = randomness;
    layer.xSleep = sleepFor;
    layer.xCurrentTime = currentTime;
    layer.xGetLastError = lastError;
    if (layer.iVersion >= 2)
        layer.xCurrentTimeInt64 = currentTimeInt64;
    return layer;
}

} // namespace

const char* sharedMappingLayer()
{
    static sqlite3_vfs layer = registered();
    static const bool registeredOnce = sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
    // Without it, SQLite's own layer: each connection then maps for itself.
    return registeredOnce ? layer.zName : nullptr;
}

} // namespace korvane::sqlite
