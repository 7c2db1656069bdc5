// korvane-cli's picture files: the decoders link Qt Gui, whose libraries take longer to map than
// most commands take to run, so they live in the picture module, loaded on the first picture.
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"
#include "packages/pictures/PictureFile.h"
#include "packages/pictures/module/PictureModuleEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace korvane::pictures {

namespace {

// The program's own file, as bytes: its folder's name need not be UTF-8.
QByteArray executablePath()
{
    QByteArray path(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), std::size_t(path.size()));
        if (length < 0)
            throw Error(
                QCoreApplication::translate("korvane::pictures", "无法读取 /proc/self/exe，找不到程序所在的文件夹：%1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (length < path.size()) {
            path.truncate(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// KORVANE_PICTURE_MODULE_FROM_BIN from the program's folder: the build tree and an installation
// lay the two out alike.
QString modulePath()
{
    const QString executable = fileNameFromBytes(executablePath());
    return QDir::cleanPath(executable.left(executable.lastIndexOf(QLatin1Char('/')) + 1)
                           + QStringLiteral(KORVANE_PICTURE_MODULE_FROM_BIN));
}

// dlerror()'s text without the module's name it starts with: the message names the module once.
QString loaderReason(const QByteArray& modulePathBytes)
{
    const char* reason = ::dlerror();
    QByteArray text = reason ? QByteArray(reason) : QByteArray("?");
    if (text.startsWith(modulePathBytes + ": "))
        text.remove(0, modulePathBytes.size() + 2);
    return fileNameFromBytes(text);
}

// The module's function, or why there is none. The module stays loaded to the end of the
// program: the decoders leave Qt's image plugins and message handler pointing into it.
struct LoadedModule
{
    KorvaneStoredPictureOfFile entry = nullptr;
    QString failure;
};

LoadedModule loadModule()
{
    const QString path = modulePath();
    const QByteArray bytes = fileNameBytes(path);
    const auto failed = [&path](const QString& reason) {
        return LoadedModule {nullptr, QCoreApplication::translate("korvane::pictures", "无法载入图片模块 %1：%2")
                                          .arg(shownFileName(path), reason)};
    };
    void* handle = ::dlopen(bytes.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return failed(loaderReason(bytes));
    void* entry = ::dlsym(handle, kPictureModuleEntry);
    if (!entry)
        return failed(loaderReason(bytes));
    return LoadedModule {reinterpret_cast<KorvaneStoredPictureOfFile>(entry), QString()};
}

struct Received
{
    QByteArray bytes;
    bool complete = true;
};

void receive(void* context, const char* bytes, std::size_t size)
{
    auto& received = *static_cast<Received*>(context);
    try {
        received.bytes = QByteArray(bytes, qsizetype(size));
    } catch (const std::bad_alloc&) {
        received.complete = false;
    }
}

} // namespace

QByteArray storedPictureOfFile(const QString& path, Streams streams)
{
    // Loaded once, by whichever thread asks first.
    static const LoadedModule module = loadModule();
    if (!module.entry)
        throw Error(module.failure);
    const QByteArray name = fileNameBytes(path);
    Received received;
    const int outcome = module.entry(
        name.constData(), std::size_t(name.size()), streams == Streams::Read ? 1 : 0, receive, &received);
    if (!received.complete || outcome == KORVANE_PICTURE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    switch (outcome) {
    case KORVANE_PICTURE_STORED:
        return received.bytes;
    case KORVANE_PICTURE_UNREADABLE:
        throw UnreadableFile(fileNameFromBytes(received.bytes));
    case KORVANE_PICTURE_REFUSED:
        throw Error(fileNameFromBytes(received.bytes));
    case KORVANE_PICTURE_FAILED:
        throw std::runtime_error(received.bytes.toStdString());
    default:
        throw Error(QCoreApplication::translate("korvane::pictures", "图片模块 %1 给出了未知的结果 %2")
                        .arg(shownFileName(modulePath()))
                        .arg(outcome));
    }
}

} // namespace korvane::pictures
