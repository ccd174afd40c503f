// SPDX-License-Identifier: GPL-3.0-or-later
#include "labsheets.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lab {

// Builds the same small table for every task kind, and with `done` true adds the one change that
// kind asks for, so task file and model differ in that change alone. An unknown kind gives the
// plain table.
core::WorkbookWriter scoreSheet(const QString& kind, bool done)
{
    core::WorkbookWriter w(u"Sheet1"_s);
    core::CellStyle title;
    title.fontName = u"宋体"_s;
    title.fontSize = 12;
    title.bold = done && kind == u"格式";
    w.setText(1, 1, u"成绩表"_s, title);
    const QStringList subjects = {u"语文"_s, u"数学"_s, u"英语"_s};
    for (int i = 0; i < 3; ++i) {
        w.setText(i + 2, 1, subjects.at(i));
        w.setNumber(i + 2, 2, 80 + 5 * i);
    }
    // The marks in B2 to B4 are 80, 85 and 90, so this sum comes to 255.
    if (done && kind == u"内容")
        w.setFormula(5, 2, u"=SUM(B2:B4)"_s);
    if (done && kind == u"图表") {
        core::ChartDefinition chart;
        chart.title = u"成绩"_s;
        chart.categories = u"A2:A4"_s;
        chart.values = {u"B2:B4"_s};
        chart.row = 8;
        w.addChart(chart);
    }
    return w;
}

} // namespace lab
