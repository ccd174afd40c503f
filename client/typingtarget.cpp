// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingtarget.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>

namespace client {

// Keeps a line of text as an off-screen picture and shows it on the widget. Drawing calls change
// the picture cell by cell and mark just that area for repaint; paintEvent then copies from the
// picture. cellColour reads the same picture back, so no separate record of colours is kept.
TypingTarget::TypingTarget(QSize size, int cellWidth, int top, int cellHeight, int baseline,
                           const QFont& font, QWidget* parent)
    : QWidget(parent), m_image(size, QImage::Format_RGB32), m_font(font), m_cellWidth(cellWidth),
      m_top(top), m_cellHeight(cellHeight), m_baseline(baseline)
{
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    clear();
}

void TypingTarget::clear()
{
    m_image.fill(Qt::white);
    update();
}

QRect TypingTarget::cellRect(int cell) const
{
    // Cells count from 1: with a width of 20, cell 3 starts at x = 40.
    return QRect(m_cellWidth * (cell - 1), m_top, m_cellWidth, m_cellHeight);
}

void TypingTarget::paintCell(QPainter& p, int cell, const QString& text, QRgb colour)
{
    // A cell wholly outside the picture is skipped, one at the edge is cut.
    const QRect r = cellRect(cell).intersected(m_image.rect());
    if (r.isEmpty())
        return;
    // The clip keeps a glyph wider than its cell from painting over its neighbours.
    p.setClipRect(r);
    p.fillRect(r, QColor(colour));
    p.drawText(QPoint(r.left(), m_baseline), text);
    update(r);
}

void TypingTarget::drawCell(int cell, const QString& text, QRgb colour)
{
    QPainter p(&m_image);
    p.setFont(m_font);
    p.setPen(Qt::black);
    paintCell(p, cell, text, colour);
}

void TypingTarget::drawCells(int first, const QStringList& texts, QRgb colour)
{
    QPainter p(&m_image);
    p.setFont(m_font);
    p.setPen(Qt::black);
    for (int i = 0; i < texts.size(); ++i)
        paintCell(p, first + i, texts.at(i), colour);
}

QRgb TypingTarget::cellColour(int cell) const
{
    // The colour most of the cell's left edge has: a glyph touches it at a pixel or two.
    const QRect r = cellRect(cell).intersected(m_image.rect());
    // Counts colours down the left edge; on a tie the one that reached the count first stays. A
    // cell outside the picture gives 0.
    QHash<QRgb, int> seen;
    QRgb most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb c = m_image.pixel(r.left(), y) | 0xff000000u;
        if (++seen[c] > seen.value(most))
            most = c;
    }
    return most;
}

void TypingTarget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.drawImage(e->rect(), m_image, e->rect());
}

} // namespace client
