// korvane-pictures.so: the picture decoders for a program that does not link Qt Gui itself. It
// keeps no state of its own; Qt's application object and translators are the program's, reached
// through the one Qt Core both share.
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"
#include "packages/pictures/PictureFile.h"
#include "packages/pictures/module/PictureModuleEntry.h"

#include <cstring>
#include <new>

namespace {

int hand(KorvaneReceiveBytes receive, void* context, const QByteArray& bytes, int outcome)
{
    receive(context, bytes.constData(), std::size_t(bytes.size()));
    return outcome;
}

int storeOrExplain(const char* path, std::size_t pathSize, int readStreams, KorvaneReceiveBytes receive, void* context)
{
    using namespace korvane;
    try {
        const QString name = fileNameFromBytes(QByteArray(path, qsizetype(pathSize)));
        return hand(receive, context,
            pictures::storedPictureOfFile(name, readStreams != 0 ? Streams::Read : Streams::Refused),
            KORVANE_PICTURE_STORED);
    } catch (const UnreadableFile& error) {
        return hand(receive, context, fileNameBytes(error.message()), KORVANE_PICTURE_UNREADABLE);
    } catch (const Error& error) {
        return hand(receive, context, fileNameBytes(error.message()), KORVANE_PICTURE_REFUSED);
    } catch (const std::bad_alloc&) {
        return KORVANE_PICTURE_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        receive(context, error.what(), std::strlen(error.what()));
        return KORVANE_PICTURE_FAILED;
    }
}

} // namespace

// The one symbol the module exports (korvane-pictures.map). No exception leaves the module: the message of one
// may not be copied for want of memory.
extern "C" int korvane_stored_picture_of_file_1(
    const char* path, std::size_t pathSize, int readStreams, KorvaneReceiveBytes receive, void* context) noexcept
{
    try {
        return storeOrExplain(path, pathSize, readStreams, receive, context);
    } catch (...) {
        return KORVANE_PICTURE_OUT_OF_MEMORY;
    }
}
