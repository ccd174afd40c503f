// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace client {

// A target line of a typing test: a picture in which each character sits in a cell of fixed
// width, on the colour that says whether it was typed right, wrong or not yet.
class TypingTarget : public QWidget
{
    Q_OBJECT
public:
    // Cells are `cellWidth` wide from x = 0; their background starts at `top` and is
    // `cellHeight` high; glyphs stand on a baseline `baseline` pixels below the picture's top.
    TypingTarget(QSize size, int cellWidth, int top, int cellHeight, int baseline,
                 const QFont& font, QWidget* parent = nullptr);

    // The whole line white.
    void clear();
    // Cell `cell` (from 1) with `text` on `colour`.
    void drawCell(int cell, const QString& text, QRgb colour);
    // Cells from `first` on, one text each, all on `colour` (a whole line at once).
    void drawCells(int first, const QStringList& texts, QRgb colour);

    const QImage& picture() const { return m_image; }
    QRect cellRect(int cell) const;
    // The background of a cell, read from the picture.
    QRgb cellColour(int cell) const;

    QSize sizeHint() const override { return m_image.size(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void paintCell(QPainter& p, int cell, const QString& text, QRgb colour);

    QImage m_image;
    QFont m_font;
    int m_cellWidth;
    int m_top;
    int m_cellHeight;
    int m_baseline;
};

} // namespace client
