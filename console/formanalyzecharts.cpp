// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyzecharts.h"

#include <QPainter>

#include <algorithm>

namespace console {

namespace {

const QColor kBar(91, 134, 186);
const QColor kRightBar(76, 160, 90);
const QColor kAxis(90, 90, 90);

// Draws `counts` as bars in `area`, each with its count above and its label below.
void drawBars(QPainter& p, const QRect& area, const QList<int>& counts, const QStringList& labels,
              const QList<QColor>& colours)
{
    const int n = int(counts.size());
    // An empty list must stop here: below, the largest element is dereferenced and the width is
    // divided by n.
    if (n == 0)
        return;
    const QFontMetrics fm = p.fontMetrics();
    const int labelHeight = fm.height();
    // Keeps one text row above the plot for the count over the tallest bar, and one below it for
    // the labels with a gap of 2 pixels.
    const QRect plot = area.adjusted(0, labelHeight, 0, -labelHeight - 2);
    // At least 1, so a question where every count is zero does not divide by zero.
    const int top = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const double slot = double(plot.width()) / n;
    p.setPen(kAxis);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    // A bar takes 70% of its slot and is centred in it. With a plot 200 wide and 5 bars, a slot is
    // 40, the bar 28 and its offset 6; a count of 3 against a top of 4 in a plot 80 high gives a
    // bar 60 high.
    for (int i = 0; i < n; ++i) {
        const int x = plot.left() + int(i * slot);
        const int w = std::max(2, int(slot * 0.7));
        const int xBar = x + int((slot - w) / 2);
        const int h = int(double(plot.height()) * counts.at(i) / top);
        const QRect bar(xBar, plot.bottom() - h, w, h);
        p.fillRect(bar, colours.at(i));
        p.setPen(kAxis);
        p.drawText(QRect(x, bar.top() - labelHeight, int(slot), labelHeight), Qt::AlignCenter,
                   QString::number(counts.at(i)));
        p.drawText(QRect(x, plot.bottom() + 2, int(slot), labelHeight), Qt::AlignCenter,
                   labels.at(i));
    }
}

} // namespace

OptionChart::OptionChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChartOptions"));
    setMinimumHeight(90);
}

// Only stores the bars and schedules a repaint; paintEvent derives counts, labels and colours from
// them each time.
void OptionChart::setBars(const QList<admin::analysis::Bar>& bars)
{
    m_bars = bars;
    update();
}

void OptionChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QList<int> counts;
    QStringList labels;
    QList<QColor> colours;
    for (const admin::analysis::Bar& b : std::as_const(m_bars)) {
        counts << b.count;
        labels << (b.right ? b.label + QStringLiteral("✓") : b.label);
        // The key takes precedence over the grey of "未答". The comparison uses the bare label, not
        // the one with the tick.
        colours << (b.right ? kRightBar : b.label == u"未答" ? QColor(Qt::gray) : kBar);
    }
    drawBars(p, rect().adjusted(4, 2, -4, -2), counts, labels, colours);
}

HistogramChart::HistogramChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChartScores"));
    setMinimumHeight(140);
}

void HistogramChart::setHistogram(const admin::analysis::Histogram& histogram, const QString& title)
{
    m_histogram = histogram;
    m_title = title;
    update();
}

void HistogramChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont small = font();
    // pixelSize() is -1 for a font set in points, and then 10 is used. Otherwise the text is 4
    // pixels smaller than the widget's font but not below 9: 16 gives 12, and 11 gives 9.
    small.setPixelSize(std::max(9, font().pixelSize() > 0 ? font().pixelSize() - 4 : 10));
    p.setFont(small);
    const int titleHeight = p.fontMetrics().height() + 2;
    p.setPen(kAxis);
    p.drawText(QRect(0, 0, width(), titleHeight), Qt::AlignCenter, m_title);
    // drawBars looks up a colour for each count by index, so the list must be as long as the
    // counts, even with a single colour.
    drawBars(p, rect().adjusted(4, titleHeight, -4, -2), m_histogram.counts, m_histogram.labels,
             QList<QColor>(m_histogram.counts.size(), kBar));
}

} // namespace console
