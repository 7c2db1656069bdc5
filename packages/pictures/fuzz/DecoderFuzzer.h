#pragma once

#include <QByteArray>
#include <QImage>

// The body both picture fuzzers share (DecoderFuzzer.cpp) feeds every input to one decoder, which
// each target's own file names.
namespace korvane::pictures::fuzz {

QImage fuzzedDecoder(const QByteArray& bytes);

} // namespace korvane::pictures::fuzz
