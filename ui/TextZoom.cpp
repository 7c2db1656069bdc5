/*
 * Scales the text of grids and plain controls together, in fixed steps. Every change goes through
 * setPercent(), which picks a step, applies it and emits changed only if it differs.
 */
#include "ui/TextZoom.h"

#include "ui/DbGrid.h"

#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace korvane::ui {

QFont zoomedFont(const QFont& font, int percent)
{
    QFont zoomed = font;
    // A QFont has its size in points or in pixels, and the unset one reads -1.
    if (font.pointSizeF() > 0)
        zoomed.setPointSizeF(font.pointSizeF() * percent / TextZoom::normal);
    else if (font.pixelSize() > 0)
        zoomed.setPixelSize(std::max(1, font.pixelSize() * percent / TextZoom::normal));
    return zoomed;
}

TextZoom::TextZoom(const QList<DbGrid*>& grids, const QList<QWidget*>& texts, QObject* parent)
    : QObject(parent)
{
    for (DbGrid* grid : grids)
        m_grids << grid;
    // The original font is kept, so repeated zooming does not add up rounding errors.
    for (QWidget* text : texts)
        m_texts.append({text, text->font()});
}

void TextZoom::setPercent(int percent)
{
    // On a tie the first, smaller step wins: 105 gives 100.
    const int nearest = *std::min_element(
        steps.begin(), steps.end(), [percent](int a, int b) { return std::abs(a - percent) < std::abs(b - percent); });
    if (nearest == m_percent)
        return;
    m_percent = nearest;
    apply();
    emit changed(m_percent);
}

void TextZoom::zoomIn()
{
    const auto next = std::upper_bound(steps.begin(), steps.end(), m_percent);
    if (next != steps.end())
        setPercent(*next);
}

void TextZoom::zoomOut()
{
    const auto next = std::lower_bound(steps.begin(), steps.end(), m_percent);
    if (next != steps.begin())
        setPercent(*(next - 1));
}

void TextZoom::reset()
{
    setPercent(normal);
}

void TextZoom::apply()
{
    // The QPointer is null once its control has been deleted.
    for (DbGrid* grid : m_grids)
        if (grid)
            grid->setZoom(m_percent);
    for (const auto& [text, font] : m_texts)
        if (text)
            text->setFont(zoomedFont(font, m_percent));
}

} // namespace korvane::ui
