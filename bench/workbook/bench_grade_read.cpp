// SPDX-License-Identifier: GPL-3.0-or-later
// Opens two 15 x 15 workbooks with formats, formulas and a chart and makes every reading of
// the three kinds of spreadsheet task (grade-read.ms, median of 50). With LibreOffice
// installed, also the time it takes to convert one of them (soffice-convert.ms) and
// grade-read.vs-soffice, our time as a fraction of that.
#include "core/workbook/compare.h"
#include "core/workbook/convert.h"
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace core;

namespace {

// Writes two workbooks, a model and a student's, that differ only in their numbers, then times
// opening both and comparing formats, contents and charts. The half added to the student's numbers
// fixes the expected verdict: formats and charts pass, contents fail. Another verdict ends the run
// with 1, so a time is printed only for readings that came out as expected. The conversion at the
// end uses the model alone and runs only where an office program is found.
bool writeSheet(const QString& path, bool variant)
{
    WorkbookWriter w(QStringLiteral("成绩"));
    CellStyle head;
    head.bold = true;
    head.fontName = QStringLiteral("宋体");
    head.fontSize = 12;
    head.borderBottom = QStringLiteral("thin");
    head.horizontal = QStringLiteral("center");
    CellStyle body;
    body.color = QStringLiteral("1F497D");
    body.borderLeft = body.borderRight = QStringLiteral("thin");
    for (int c = 1; c <= 15; ++c) {
        w.setText(1, c, QStringLiteral("列%1").arg(c), head);
        for (int r = 2; r <= 14; ++r)
            w.setNumber(r, c, r * c + (variant ? 0.5 : 0), body);
        // Each total covers the 13 numbers above it: for c = 3 the letter is 'A' + 2, giving
        // =SUM(C2:C14). One letter is enough only up to column 26.
        w.setFormula(15, c,
                     QStringLiteral("=SUM(%1:%2)")
                         .arg(QChar(u'A' + c - 1) + QStringLiteral("2"),
                              QChar(u'A' + c - 1) + QStringLiteral("14")),
                     body);
    }
    ChartDefinition chart;
    chart.type = QStringLiteral("bar/col/clustered");
    chart.title = QStringLiteral("各列合计");
    // Fixed ranges: they must change along with the 15 columns and the total row written above.
    chart.categories = QStringLiteral("A1:O1");
    chart.values = {QStringLiteral("A15:O15")};
    chart.row = 17;
    w.addChart(chart);
    QString error;
    if (!w.save(path, &error)) {
        std::fprintf(stderr, "bench_grade_read: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("model.xlsx"));
    const QString student = dir.filePath(QStringLiteral("student.xlsx"));
    if (!writeSheet(model, false) || !writeSheet(student, true))
        return 1;

    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Opening is inside the timed span and repeated in each of the 50 rounds; the check of the
        // verdict comes after the time is taken.
        const Workbook s = Workbook::open(student);
        const Workbook m = Workbook::open(model);
        const bool format = compareFormats(m, s).pass;
        const bool content = compareContents(m, s).pass;
        const bool chart = compareCharts(m, s).pass;
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!s.isOpen() || !m.isOpen() || !format || content || !chart) {
            std::fprintf(stderr, "bench_grade_read: unexpected grading result\n");
            return 1;
        }
    }
    // Only the middle element needs its sorted place. With 50 times that is index 25, the 26th
    // smallest.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double grade = times[times.size() / 2];
    std::printf("grade-read.ms: %.2f\n", grade);

    if (!officeProgram().isEmpty()) {
        QFile f(model);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        QByteArray converted;
        QString error;
        QElapsedTimer timer;
        timer.start();
        if (!convertToXlsx(bytes, QStringLiteral("xlsx"), &converted, &error)) {
            std::fprintf(stderr, "bench_grade_read: %s\n", qPrintable(error));
            return 1;
        }
        const double office = timer.nsecsElapsed() / 1e6;
        std::printf("soffice-convert.ms: %.0f\n", office);
        // Below 1 means grading is faster: 20 ms against 2000 ms prints 0.0100.
        std::printf("grade-read.vs-soffice: %.4f\n", grade / office);
    }
    return 0;
}
