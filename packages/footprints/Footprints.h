#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

// Land-pattern pictures of the common small packages, drawn for the lookup page's 160 x 120 box.
namespace korvane::footprints {

inline constexpr int kPictureWidth = 160;
inline constexpr int kPictureHeight = 120;

enum class Marker {
    Dot, // pin 1 dot on the body, as on transistors and ICs
    Band, // cathode band on the pad 1 side of a diode
    Pad, // dot beside pad 1 of a non-polar part
};

// All lengths in millimetres, centred on the part, y growing downwards; pads[0] is pin 1.
struct Footprint
{
    QString name;
    QRectF body;
    QList<QRectF> pads;
    Marker marker = Marker::Dot;
};

const QList<Footprint>& standardFootprints();

// The picture as stored: an indexed image of a few flat colours.
QImage drawFootprint(const Footprint& footprint);

} // namespace korvane::footprints
