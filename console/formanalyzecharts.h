// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/analysis.h"

#include <QWidget>

namespace console {

// The option counts of one question as bars; the options of the key are drawn green and
// ticked.
class OptionChart : public QWidget
{
    Q_OBJECT
public:
    explicit OptionChart(QWidget* parent = nullptr);
    void setBars(const QList<admin::analysis::Bar>& bars);
    const QList<admin::analysis::Bar>& bars() const { return m_bars; }
    QSize sizeHint() const override { return {200, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<admin::analysis::Bar> m_bars;
};

// How the scores of one component spread over ten bins.
class HistogramChart : public QWidget
{
    Q_OBJECT
public:
    explicit HistogramChart(QWidget* parent = nullptr);
    void setHistogram(const admin::analysis::Histogram& histogram, const QString& title);
    const admin::analysis::Histogram& histogram() const { return m_histogram; }
    QSize sizeHint() const override { return {480, 170}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    admin::analysis::Histogram m_histogram;
    QString m_title;
};

} // namespace console
