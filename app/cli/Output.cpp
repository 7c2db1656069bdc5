/*
 * Writes a command's results, reports and messages to stdio streams. print, writeOut, flush and
 * reportDone send a failed write to outputFailed, which either ends the process by SIGPIPE or
 * throws an Error naming the stream, the reason and a consequence. As stdio buffers, print can
 * succeed for bytes that fail only later, and flush is where such a loss comes to light.
 */
#include "app/cli/Output.h"

#include "core/Error.h"
#include "core/FileName.h"

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace korvane::cli {

QString outputName(std::FILE* stream)
{
    const int descriptor = fileno(stream);
    if (descriptor >= 0) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(descriptor);
        // readlink adds no terminating zero, so the length bounds the name. A pipe's link reads
        // like pipe:[123] and fails the slash test, which leaves the plain wording below.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && target[0] == '/')
            return QCoreApplication::translate("korvane::cli", "%1（%2）")
                .arg(descriptor == STDOUT_FILENO ? QCoreApplication::translate("korvane::cli", "标准输出")
                                                 : QCoreApplication::translate("korvane::cli", "输出"),
                    controlsEscaped(fileNameFromBytes(QByteArray(target, qsizetype(length)))));
    }
    return descriptor == STDOUT_FILENO ? QCoreApplication::translate("korvane::cli", "标准输出")
                                       : QCoreApplication::translate("korvane::cli", "输出");
}

bool readerLeft(std::FILE* stream)
{
    // A zero timeout asks without waiting; poll reports POLLERR and POLLHUP whether or not they
    // were requested.
    pollfd descriptor {fileno(stream), POLLOUT, 0};
    return ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLERR | POLLHUP)) != 0;
}

[[noreturn]] void endAsAClosedPipeEnds()
{
    // The default action has to be back before the signal is unblocked and raised, and a blocked
    // SIGPIPE would merely stay pending. _Exit is reached only if the process survives, with
    // status 141 where SIGPIPE is 13.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

namespace {

// The error number comes in as a parameter because outputName makes system calls that may change
// errno.
[[noreturn]] void outputFailed(std::FILE* out, int error, const QString& consequence)
{
    if (error == EPIPE)
        endAsAClosedPipeEnds();
    throw Error(QCoreApplication::translate("korvane::cli", "无法写入%1：%2。%3")
                    .arg(outputName(out), QString::fromLocal8Bit(std::strerror(error)), consequence));
}

} // namespace

QString incomplete()
{
    return QCoreApplication::translate("korvane::cli", "命令的输出不完整。");
}

void print(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, incomplete());
}

void writeOut(std::FILE* out, QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, incomplete());
    bytes.resize(0);
}

void flush(std::FILE* out, const QString& consequence)
{
    // ferror also catches an earlier failed write, which fflush would pass over once the buffer is
    // empty.
    if (std::fflush(out) != 0 || std::ferror(out) != 0)
        outputFailed(out, errno, consequence);
}

void reportDone(std::FILE* out, const QString& text)
{
    // Both the write and the flush carry this sentence, since buffered text may fail at either.
    const QString done = QCoreApplication::translate("korvane::cli", "命令本身已经完成：%1").arg(text);
    const QByteArray bytes = (readableNames(text) + QLatin1Char('\n')).toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, done);
    flush(out, done);
}

void tell(std::FILE* err, const QString& text)
{
    const QByteArray bytes = readableNames(text).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), err);
}

QString rowText(const std::vector<exchange::Value>& values)
{
    QStringList fields;
    for (const exchange::Value& value : values)
        fields << exchange::showText(value);
    return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace korvane::cli
