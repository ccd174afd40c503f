// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis.h"

#include <QWidget>

// The option counts of one question as bars; the options of the key are drawn green and
// ticked.
class OptionChart : public QWidget
{
    Q_OBJECT
public:
    explicit OptionChart(QWidget* parent = nullptr);
    void setBars(const QList<console::analysis::Bar>& bars);
    const QList<console::analysis::Bar>& bars() const { return m_bars; }
    QSize sizeHint() const override { return {200, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<console::analysis::Bar> m_bars;
};

// How the scores of one component spread over ten bins.
class HistogramChart : public QWidget
{
    Q_OBJECT
public:
    explicit HistogramChart(QWidget* parent = nullptr);
    void setHistogram(const console::analysis::Histogram& histogram, const QString& title);
    const console::analysis::Histogram& histogram() const { return m_histogram; }
    QSize sizeHint() const override { return {480, 170}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    console::analysis::Histogram m_histogram;
    QString m_title;
};
