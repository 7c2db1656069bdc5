/*
 * Holds the land patterns of common surface-mount packages and draws them as small pictures. Small
 * helpers build the pad lists, in millimetres about the origin with y growing downwards, and
 * standardFootprints() keeps the resulting table. drawFootprint() fits one entry into the drawing
 * area, maps it to pixels through Mapping, and paints body, pads, outline and marker in that
 * order. The text is written into the image after the painter has ended, and the result is reduced
 * to the fixed palette. The first pad in a list stands for pin 1 or the cathode, and the marker is
 * placed from it.
 */
#include "packages/footprints/Footprints.h"

#include "packages/footprints/PixelFont.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace korvane::footprints {

namespace {

QRectF centred(double x, double y, double width, double height)
{
    return {x - width / 2, y - height / 2, width, height};
}

// Pads of one row, spaced by pitch and centred on x = 0, listed left to right.
QList<QRectF> row(int count, double pitch, double y, double width, double height)
{
    QList<QRectF> pads;
    // Four pads at a pitch of 1.27 stand at -1.905, -0.635, 0.635 and 1.905.
    for (int i = 0; i < count; ++i)
        pads << centred((i - (count - 1) / 2.0) * pitch, y, width, height);
    return pads;
}

QList<QRectF> reversed(QList<QRectF> pads)
{
    std::reverse(pads.begin(), pads.end());
    return pads;
}

// Pins 1.. along the bottom from the left, the rest along the top from the right.
QList<QRectF> dual(int bottom, int top, double pitch, double rowSpan, double width, double height)
{
    // For SO-8 this puts pins 1 to 4 below from left to right, pin 5 above at the right and pin 8
    // above pin 1.
    return row(bottom, pitch, rowSpan / 2, width, height) + reversed(row(top, pitch, -rowSpan / 2, width, height));
}

// The left pad comes first; cathodeBand() relies on that.
QList<QRectF> twoPads(double span, double width, double height)
{
    return {centred(-span / 2, 0, width, height), centred(span / 2, 0, width, height)};
}

// SOT-23 style: two pins below at the outer positions, one above in the middle.
QList<QRectF> threePin(double pitch, double rowSpan, double width, double height)
{
    // SOT-23 gets pins 1 and 2 at (-0.95, 1.1) and (0.95, 1.1), and pin 3 at (0, -1.1).
    return {centred(-pitch, rowSpan / 2, width, height), centred(pitch, rowSpan / 2, width, height),
        centred(0, -rowSpan / 2, width, height)};
}

namespace colour {
constexpr QRgb paper = 0xFFFFFFFF;
constexpr QRgb frame = 0xFFC3C9D1;
constexpr QRgb bodyFill = 0xFFE9ECF0;
constexpr QRgb bodyLine = 0xFF2B3240;
constexpr QRgb copper = 0xFFD08A2E;
constexpr QRgb marker = 0xFFD42A2A;
constexpr QRgb title = 0xFF1A1F29;
constexpr QRgb note = 0xFF535C6B;
} // namespace colour

// The colour table of the finished picture. A colour painted but not listed here would be replaced
// by another from the list.
const QList<QRgb> kPalette = {colour::paper, colour::frame, colour::bodyFill, colour::bodyLine, colour::copper,
    colour::marker, colour::title, colour::note};

constexpr int kMargin = 8;
constexpr int kAreaTop = 24;
constexpr int kAreaBottom = 100;
// Keeps the smallest parts from being blown up to fill the area.
constexpr double kMaxPixelsPerMm = 60;

// Maps millimetres to whole pixels symmetrically about the centre, so mirrored pads stay mirrored.
class Mapping
{
public:
    Mapping(QPointF centreMm, double pixelsPerMm, QPoint centrePx)
        : m_centre(centreMm)
        , m_scale(pixelsPerMm)
        , m_origin(centrePx)
    { }

    int x(double mm) const { return m_origin.x() + symmetricRound((mm - m_centre.x()) * m_scale); }
    int y(double mm) const { return m_origin.y() + symmetricRound((mm - m_centre.y()) * m_scale); }
    QRect rect(const QRectF& mm) const
    {
        // QRect takes its right and bottom as the last pixels inside, hence the -1: edges at 40
        // and 60 cover columns 40 to 59, 20 wide. Rectangles that share an edge in millimetres
        // therefore meet without overlapping.
        return QRect(QPoint(x(mm.left()), y(mm.top())), QPoint(x(mm.right()) - 1, y(mm.bottom()) - 1));
    }
    int length(double mm) const { return int(std::lround(mm * m_scale)); }
    double scale() const { return m_scale; }

private:
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Rounding halves
    // upwards would move the left one of two mirrored edges by a pixel.
    static int symmetricRound(double v) { return v < 0 ? -int(std::lround(-v)) : int(std::lround(v)); }

    QPointF m_centre;
    double m_scale;
    QPoint m_origin;
};

QString bodySize(const QRectF& body)
{
    auto shown = [](double v) {
        QString text = QString::number(v, 'f', 2);
        // Zeros go until one decimal is left: 4.90 is shown as 4.9 and 5.00 as 5.0, while 1.25
        // stays.
        while (text.endsWith('0') && !text.endsWith(".0"))
            text.chop(1);
        return text;
    };
    return shown(body.width()) + "x" + shown(body.height());
}

// The longest of 0.5, 1, 2 or 5 mm that still fits a short bar.
double scaleBarMm(double pixelsPerMm)
{
    double best = 0.5;
    // The lengths must rise, as the last one that fits wins. At 36 pixels per mm, 1 mm takes 36
    // and 2 mm would take 72, so the bar is 1 mm; at 60 even 1 mm is too long and 0.5 stays, 30
    // pixels wide.
    for (double mm : {1.0, 2.0, 5.0}) {
        if (mm * pixelsPerMm <= 48)
            best = mm;
    }
    return best;
}

QRectF markerDot(const Footprint& f, double dotMm)
{
    const QRectF& pad = f.pads.first();
    // The dot stands outside, its right edge 0.7 of its size to the left of the pad.
    if (f.marker == Marker::Pad)
        return centred(pad.left() - dotMm * 1.2, pad.center().y(), dotMm, dotMm);
    // Otherwise the dot lies inside the body, in the corner towards the first pad: for SOT-23,
    // whose first pad is at (-0.95, 1.1), the lower left one.
    const double inset = std::min(f.body.width(), f.body.height()) * 0.12 + dotMm / 2;
    const double x = pad.center().x() < f.body.center().x() ? f.body.left() + inset : f.body.right() - inset;
    const double y = pad.center().y() > f.body.center().y() ? f.body.bottom() - inset : f.body.top() + inset;
    return centred(x, y, dotMm, dotMm);
}

QRectF cathodeBand(const Footprint& f)
{
    const QRectF& pad = f.pads.first();
    // The pad may reach over the body's edge, so the band starts from whichever lies further in.
    // For SOD-123 that is the pad's edge at -1.2, not the body's at -1.35; with a width of 0.27
    // the band runs from -1.065 to -0.795.
    const double inner = std::max(f.body.left(), pad.right());
    const double width = std::max(f.body.width() * 0.1, 0.12);
    return QRectF(inner + width * 0.5, f.body.top(), width, f.body.height());
}

} // namespace

const QList<Footprint>& standardFootprints()
{
    // Built on the first call and kept until the program ends, so the reference stays valid. An
    // entry needs at least one pad, with the one to be marked first; for Marker::Band it must be
    // the left one. Pads may overlap: in SOT-89 the last two join the middle pin to the tab.
    static const QList<Footprint> all = {
        {"SOT-23", centred(0, 0, 2.9, 1.3), threePin(0.95, 2.2, 0.6, 1.0)},
        {"SOT-23-5", centred(0, 0, 2.9, 1.6), dual(3, 2, 0.95, 2.6, 0.6, 1.1)},
        {"SOT-23-6", centred(0, 0, 2.9, 1.6), dual(3, 3, 0.95, 2.6, 0.6, 1.1)},
        {"SOT-89", centred(0, 0, 4.5, 2.5),
            row(3, 1.5, 1.95, 0.9, 1.3) + QList<QRectF> {QRectF(-0.45, -2.0, 0.9, 4.6), QRectF(-0.9, -2.0, 1.8, 2.75)}},
        {"SOT-143", centred(0, 0, 2.9, 1.3),
            {centred(-0.85, 1.1, 0.9, 1.0), centred(0.95, 1.1, 0.6, 1.0), centred(0.95, -1.1, 0.6, 1.0),
                centred(-0.95, -1.1, 0.6, 1.0)}},
        {"SOT-223", centred(0, 0, 6.5, 3.5), row(3, 2.3, 3.15, 1.0, 2.0) + QList<QRectF> {centred(0, -3.15, 3.3, 2.0)}},
        {"SOT-323", centred(0, 0, 2.0, 1.25), threePin(0.65, 1.9, 0.4, 0.7)},
        {"SOT-363", centred(0, 0, 2.0, 1.25), dual(3, 3, 0.65, 1.9, 0.4, 0.7)},
        {"SOT-523", centred(0, 0, 1.6, 0.8), threePin(0.5, 1.4, 0.4, 0.55)},
        {"SC-70", centred(0, 0, 2.0, 1.25), threePin(0.65, 1.9, 0.4, 0.7)},
        {"SC-70-5", centred(0, 0, 2.0, 1.25), dual(3, 2, 0.65, 1.9, 0.4, 0.7)},
        {"SO-8", centred(0, 0, 4.9, 3.9), dual(4, 4, 1.27, 5.4, 0.6, 1.55)},
        {"TO-252", centred(0, -0.6, 6.5, 6.1),
            {centred(-2.28, 3.6, 1.1, 1.6), centred(0, -1.3, 5.6, 5.6), centred(2.28, 3.6, 1.1, 1.6)}, Marker::Pad},
        {"SOD-123", centred(0, 0, 2.7, 1.6), twoPads(3.3, 0.9, 1.2), Marker::Band},
        {"SOD-323", centred(0, 0, 1.7, 1.25), twoPads(2.3, 0.6, 0.5), Marker::Band},
        {"SOD-523", centred(0, 0, 1.2, 0.8), twoPads(1.5, 0.45, 0.4), Marker::Band},
        {"SMA", centred(0, 0, 4.3, 2.6), twoPads(4.1, 1.6, 1.7), Marker::Band},
        {"SMB", centred(0, 0, 4.3, 3.6), twoPads(4.3, 1.9, 2.3), Marker::Band},
        {"SMC", centred(0, 0, 6.9, 5.9), twoPads(6.9, 2.3, 3.2), Marker::Band},
        {"MELF", centred(0, 0, 5.0, 2.5), twoPads(4.8, 1.5, 2.8), Marker::Band},
        {"MiniMELF", centred(0, 0, 3.5, 1.5), twoPads(3.3, 1.2, 1.8), Marker::Band},
        {"0402", centred(0, 0, 1.0, 0.5), twoPads(1.0, 0.55, 0.6), Marker::Pad},
        {"0603", centred(0, 0, 1.6, 0.8), twoPads(1.6, 0.8, 0.95), Marker::Pad},
        {"0805", centred(0, 0, 2.0, 1.25), twoPads(1.9, 1.0, 1.45), Marker::Pad},
        {"1206", centred(0, 0, 3.2, 1.6), twoPads(3.0, 1.15, 1.8), Marker::Pad},
    };
    return all;
}

QImage drawFootprint(const Footprint& f)
{
    // QPainter cannot paint on an indexed image, so the drawing is done in RGB32 and converted at
    // the end.
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    image.fill(colour::paper);

    // Fit pads, body and marker into the drawing area, never larger than kMaxPixelsPerMm.
    QRectF extent = f.body;
    for (const QRectF& pad : f.pads)
        extent |= pad;
    // The right edge stays, so the centre of the extent moves left and the part is drawn slightly
    // right of the middle.
    if (f.marker == Marker::Pad)
        extent.setLeft(extent.left() - extent.width() * 0.12); // room for the dot beside pad 1
    const double areaWidth = kPictureWidth - 2 * kMargin;
    const double areaHeight = kAreaBottom - kAreaTop;
    // Rounded down to whole pixels per mm, so the part still fits: an extent 3.2 mm high allows 76
    // / 3.2 = 23.75, which becomes 23. An extent higher than 76 mm would give 0, and the dot's
    // size is divided by this scale.
    const double scale
        = std::floor(std::min({areaWidth / extent.width(), areaHeight / extent.height(), kMaxPixelsPerMm}));
    const Mapping map(extent.center(), scale, QPoint(kPictureWidth / 2, (kAreaTop + kAreaBottom) / 2));

    QPainter painter(&image);
    // Smoothed edges would mix colours that are not in the palette.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Without a pen a rectangle fills exactly its width and height; a pen would add a pixel to
    // both.
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor(colour::bodyFill));
    painter.drawRect(map.rect(f.body));

    painter.setBrush(QColor(colour::copper));
    for (const QRectF& pad : f.pads)
        painter.drawRect(map.rect(pad));

    // The outline is painted after the pads, so the body's edge stays visible across the copper.
    // It is made of four filled bars that lie inside the body's rectangle.
    const int line = scale >= 30 ? 2 : 1;
    const QRect body = map.rect(f.body);
    painter.setBrush(QColor(colour::bodyLine));
    painter.drawRect(body.left(), body.top(), body.width(), line);
    painter.drawRect(body.left(), body.bottom() - line + 1, body.width(), line);
    painter.drawRect(body.left(), body.top(), line, body.height());
    painter.drawRect(body.right() - line + 1, body.top(), line, body.height());

    painter.setBrush(QColor(colour::marker));
    const int dotPx = std::clamp(int(std::lround(std::min(body.width(), body.height()) * 0.2)), 5, 9);
    if (f.marker == Marker::Band) {
        // Shortened at both ends so that the band does not cover the outline.
        QRect band = map.rect(cathodeBand(f)).adjusted(0, line, 0, -line);
        band.setWidth(std::max(band.width(), 3));
        painter.drawRect(band);
    } else {
        // Only the centre goes through millimetres and back; the size stays dotPx, so rounding
        // cannot make the dot uneven.
        const QRectF dotMm = markerDot(f, dotPx / scale);
        const QPoint centre(map.x(dotMm.center().x()), map.y(dotMm.center().y()));
        painter.drawEllipse(QRect(centre.x() - dotPx / 2, centre.y() - dotPx / 2, dotPx, dotPx));
    }

    // Frame and scale bar, then the text, which is not drawn by the painter.
    const int barPx = map.length(scaleBarMm(scale));
    const int barY = kPictureHeight - 12;
    painter.setBrush(QColor(colour::note));
    painter.drawRect(kMargin, barY, barPx, 1);
    painter.drawRect(kMargin, barY - 3, 1, 7);
    painter.drawRect(kMargin + barPx - 1, barY - 3, 1, 7);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(colour::frame));
    // This one is drawn with a pen, which reaches one pixel further, so the size less 1 puts the
    // frame on the last row and column.
    painter.drawRect(0, 0, kPictureWidth - 1, kPictureHeight - 1);
    // The painter must let go of the image before drawText() writes to it.
    painter.end();

    drawText(image, QPoint(7, 6), f.name, 2, colour::title);
    drawText(image, QPoint(kMargin + barPx + 5, barY - 3), QString::number(scaleBarMm(scale)) + " mm", 1, colour::note);
    const QString size = bodySize(f.body);
    // Starting at the margin less the text's own width aligns the size to the right.
    drawText(image, QPoint(kPictureWidth - kMargin - textWidth(size, 1), barY - 3), size, 1, colour::note);

    // The painted colours are all in the palette, so dithering is turned off and flat areas stay
    // flat.
    return image.convertToFormat(QImage::Format_Indexed8, kPalette, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace korvane::footprints
