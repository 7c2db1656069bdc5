#include "packages/pictures/DecoderMessages.h"

#include <QByteArrayView>
#include <QString>
#include <mutex>

namespace korvane::pictures::detail {

namespace {

std::mutex installing;
int decoding = 0; // threads inside a scope, each counted once a scope
QtMessageHandler before = nullptr;
// Another handler was put over ours while it was installed; ours stays beneath it.
bool covered = false;
thread_local DecoderMessages* current = nullptr;

// The image readers' own categories, libjpeg's messages among them, and Qt's uncategorised
// warnings (a reader refusing an image over the allocation limit). A colour profile Qt cannot
// parse is reported under qt.gui.icc: the picture's pixels are whole, and it is kept.
bool fromImageReader(const char* category)
{
    const QByteArrayView name = category ? QByteArrayView(category) : QByteArrayView("default");
    return name == "default" || name.startsWith("qt.gui.imageio");
}

} // namespace

DecoderMessages::DecoderMessages()
    : m_outer(current)
{
    {
        const std::lock_guard lock(installing);
        if (decoding++ == 0 && !covered)
            before = qInstallMessageHandler(&DecoderMessages::receive);
    }
    current = this;
}

DecoderMessages::~DecoderMessages()
{
    current = m_outer;
    const std::lock_guard lock(installing);
    if (--decoding == 0 && !covered) {
        const QtMessageHandler replaced = qInstallMessageHandler(before);
        if (replaced != &DecoderMessages::receive) {
            // Put there by someone else meanwhile, which may pass messages on to ours: it stays.
            qInstallMessageHandler(replaced);
            covered = true;
        }
    }
}

void DecoderMessages::receive(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (DecoderMessages* scope = current) {
        if (type != QtDebugMsg && type != QtInfoMsg && fromImageReader(context.category))
            scope->m_broken = true;
        return;
    }
    QtMessageHandler next = nullptr;
    {
        const std::lock_guard lock(installing);
        next = before;
    }
    if (next && next != &DecoderMessages::receive)
        next(type, context, text);
}

} // namespace korvane::pictures::detail
