#pragma once

#include <cstddef>

// The one function the picture module offers, in plain C types so that nothing of either side's
// C++ (exceptions, Qt containers, allocators) crosses between the module and the program. A
// change of its meaning takes a new name, so that a program meeting an older module says the
// function is missing instead of misreading it.
extern "C" {

// Receives the stored bytes, or the reason as UTF-8 in which each byte that is not UTF-8 stands
// for itself (korvane::fileNameBytes). Must not throw.
using KorvaneReceiveBytes = void (*)(void* context, const char* bytes, std::size_t size);

// What became of the picture; each names the exception the program's own decoders would throw.
enum KorvanePictureOutcome : int {
    KORVANE_PICTURE_STORED = 0, // receive got the stored BMP file
    KORVANE_PICTURE_UNREADABLE = 1, // korvane::UnreadableFile; receive got its message
    KORVANE_PICTURE_REFUSED = 2, // korvane::Error; receive got its message
    KORVANE_PICTURE_OUT_OF_MEMORY = 3, // std::bad_alloc; receive is not called
    KORVANE_PICTURE_FAILED = 4, // another std::exception; receive got its what()
};

// Reads the picture file named by the path's bytes (the name as the file system has it), reading
// a FIFO or the standard input too when readStreams is not 0, and gives its stored form. receive
// is called at most once, before the function returns.
int korvane_stored_picture_of_file_1(
    const char* path, std::size_t pathSize, int readStreams, KorvaneReceiveBytes receive, void* context) noexcept;
using KorvaneStoredPictureOfFile = decltype(&korvane_stored_picture_of_file_1);
}

namespace korvane::pictures {

// The name the program looks the function up by.
inline constexpr const char* kPictureModuleEntry = "korvane_stored_picture_of_file_1";

} // namespace korvane::pictures
