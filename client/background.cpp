// SPDX-License-Identifier: GPL-3.0-or-later
#include "background.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace client {

namespace {

void drawGlow(QPainter& p, QPointF centre, qreal radius, QColor colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    colour.setAlpha(0);
    g.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// A screen, its stand and a keyboard, in thin light strokes, inside `box`.
void drawComputer(QPainter& p, const QRectF& box)
{
    const qreal u = box.width() / 100.0;
    QPen pen(QColor(255, 255, 255, 170), qMax<qreal>(1.5, u * 0.8));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 40));

    const QRectF screen(box.left() + 10 * u, box.top(), 80 * u, 52 * u);
    p.drawRoundedRect(screen, 3 * u, 3 * u);
    p.setBrush(QColor(255, 255, 255, 25));
    p.drawRoundedRect(screen.adjusted(4 * u, 4 * u, -4 * u, -4 * u), 1.5 * u, 1.5 * u);

    // A few lines of "text" on the screen.
    p.setPen(
        QPen(QColor(255, 255, 255, 120), qMax<qreal>(1.0, u * 0.9), Qt::SolidLine, Qt::RoundCap));
    const qreal widths[] = {48, 60, 36, 54, 28};
    for (int i = 0; i < 5; ++i) {
        const qreal y = screen.top() + (12 + i * 7) * u;
        p.drawLine(QPointF(screen.left() + 10 * u, y),
                   QPointF(screen.left() + (10 + widths[i]) * u, y));
    }

    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 40));
    QPainterPath stand;
    stand.moveTo(screen.center().x() - 6 * u, screen.bottom());
    stand.lineTo(screen.center().x() + 6 * u, screen.bottom());
    stand.lineTo(screen.center().x() + 10 * u, screen.bottom() + 9 * u);
    stand.lineTo(screen.center().x() - 10 * u, screen.bottom() + 9 * u);
    stand.closeSubpath();
    p.drawPath(stand);

    const QRectF keyboard(box.left(), screen.bottom() + 14 * u, 100 * u, 22 * u);
    p.drawRoundedRect(keyboard, 2 * u, 2 * u);
    p.setBrush(QColor(255, 255, 255, 60));
    p.setPen(Qt::NoPen);
    const int columns = 14;
    const qreal key = (keyboard.width() - 4 * u) / columns;
    for (int row = 0; row < 3; ++row) {
        const qreal indent = row * key * 0.4;
        for (int c = 0; c < columns - row; ++c) {
            const QRectF k(keyboard.left() + 2 * u + indent + c * key + 0.5 * u,
                           keyboard.top() + 2 * u + row * 4.6 * u, key - u, 3.6 * u);
            p.drawRoundedRect(k, 0.6 * u, 0.6 * u);
        }
    }
    p.drawRoundedRect(
        QRectF(keyboard.center().x() - 20 * u, keyboard.bottom() - 5 * u, 40 * u, 2.8 * u), 0.6 * u,
        0.6 * u);
}

} // namespace

QImage background(const QSize& size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const qreal w = image.width();
    const qreal h = image.height();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, w * 0.3, h);
    sky.setColorAt(0, QColor(236, 244, 252));
    sky.setColorAt(0.55, QColor(196, 221, 242));
    sky.setColorAt(1, QColor(120, 170, 214));
    p.fillRect(image.rect(), sky);

    drawGlow(p, QPointF(w * 0.78, h * 0.28), qMax(w, h) * 0.45, QColor(255, 255, 255, 150));
    drawGlow(p, QPointF(w * 0.95, h * 0.95), qMax(w, h) * 0.35, QColor(70, 130, 190, 90));

    // Gentle bands across the lower part, like a horizon seen through glass.
    for (int i = 0; i < 3; ++i) {
        QPainterPath band;
        const qreal base = h * (0.72 + i * 0.08);
        band.moveTo(0, base);
        band.cubicTo(w * 0.3, base - h * 0.08, w * 0.6, base + h * 0.06, w, base - h * 0.04);
        band.lineTo(w, h);
        band.lineTo(0, h);
        band.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28 + i * 10));
        p.drawPath(band);
    }

    const qreal side = qMin(w * 0.34, h * 0.62);
    if (side > 40)
        drawComputer(p, QRectF(w - side - w * 0.08, h * 0.22, side, side));
    return image;
}

} // namespace client
