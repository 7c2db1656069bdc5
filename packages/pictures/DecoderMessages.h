#pragma once

#include <QtGlobal>

namespace korvane::pictures::detail {

// What Qt's image readers say while one picture is decoded on this thread. Their decoders speak
// through Qt's message handler (libjpeg's "Corrupt JPEG data: premature end of data segment",
// libpng's warnings), and what they say is kept from the terminal: a warning of an image reader
// means it filled in data the file did not hold, so the picture is broken. The handler is
// installed for as long as some thread decodes; messages of other threads go on to the handler
// that was there before.
class DecoderMessages
{
public:
    DecoderMessages();
    ~DecoderMessages();
    DecoderMessages(const DecoderMessages&) = delete;
    DecoderMessages& operator=(const DecoderMessages&) = delete;

    bool pictureBroken() const { return m_broken; }

private:
    static void receive(QtMsgType type, const QMessageLogContext& context, const QString& text);

    DecoderMessages* m_outer;
    bool m_broken = false;
};

} // namespace korvane::pictures::detail
