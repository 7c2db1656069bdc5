#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>

// A small built-in pixel font, so the drawn pictures are the same whatever fonts a machine has.
namespace korvane::footprints {

inline constexpr int kGlyphHeight = 7;

// Width in pixels of text drawn at the given scale (each font pixel becomes scale x scale).
int textWidth(const QString& text, int scale);

// Draws text with its top-left corner at topLeft; characters the font lacks are left out.
void drawText(QImage& image, QPoint topLeft, const QString& text, int scale, QRgb colour);

} // namespace korvane::footprints
