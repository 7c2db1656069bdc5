#include "core/HeldFiles.h"

#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {

namespace {

struct HeldFile
{
    std::string path; // as the first connection named it; SQLite names its -shm file after it
    int connections = 0;
    std::vector<int> keptOpen;
};

FileKey keyOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

// Descriptors are closed under the lock too: a connection that opens a file meanwhile is noted
// before it can lock it, and so either finds its lock taken after the close, or keeps it.
class HeldFiles
{
public:
    std::optional<FileKey> opened(const char* path) noexcept
    {
        struct stat status
        { };
        if (::stat(path, &status) != 0)
            return std::nullopt;
        const FileKey key = keyOf(status);
        std::lock_guard lock(m_mutex);
        try {
            HeldFile& held = m_files[key];
            if (held.connections == 0)
                held.path = path;
            ++held.connections;
        } catch (...) {
            return std::nullopt;
        }
        return key;
    }

    void closed(const FileKey& file) noexcept
    {
        std::lock_guard lock(m_mutex);
        const auto held = m_files.find(file);
        if (held == m_files.end() || --held->second.connections > 0)
            return;
        for (const int descriptor : held->second.keptOpen)
            ::close(descriptor);
        m_files.erase(held);
    }

    void close(int descriptor) noexcept
    {
        struct stat status
        { };
        std::lock_guard lock(m_mutex);
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            for (auto& [key, held] : m_files) {
                struct stat shm
                { };
                const bool isShm = ::stat((held.path + "-shm").c_str(), &shm) == 0 && keyOf(shm) == keyOf(status);
                if (key != keyOf(status) && !isShm)
                    continue;
                try {
                    held.keptOpen.push_back(descriptor);
                    return;
                } catch (...) {
                    // Without room to keep it, it stays open for as long as the process runs.
                    return;
                }
            }
        }
        ::close(descriptor);
    }

private:
    std::mutex m_mutex;
    std::map<FileKey, HeldFile> m_files;
};

HeldFiles& heldFiles()
{
    static HeldFiles files;
    return files;
}

} // namespace

std::optional<FileKey> noteCatalogueOpened(const char* path) noexcept
{
    return heldFiles().opened(path);
}

void noteCatalogueClosed(const FileKey& file) noexcept
{
    heldFiles().closed(file);
}

void closeKeepingLocks(int descriptor) noexcept
{
    heldFiles().close(descriptor);
}

} // namespace korvane
