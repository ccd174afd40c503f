// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/sheet.h"

#include "core/workbook/compare.h"
#include "core/workbook/formula.h"
#include "core/workbook/workbook.h"
#include "examdb/commands.h"

namespace examdb {

namespace {

// Prints what the grader reads from a workbook, or compares a model workbook with a student's.
// runSheet chooses the subcommand, and both ways go through openBook, which prints the workbook's
// own error and leaves the caller to return BadFile. The show helpers then work on a book that is
// already open.
bool openBook(const QString& path, core::Workbook* book, QTextStream& err)
{
    *book = core::Workbook::open(path);
    if (book->isOpen())
        return true;
    err << book->errorString() << '\n';
    return false;
}

// Rows and columns count from 1. Each line has lastColumn() fields, empty cells included, so the
// columns stay in line.
void showValues(const core::Workbook& book, QTextStream& out)
{
    for (int row = 1; row <= book.lastRow(); ++row) {
        QStringList cells;
        for (int column = 1; column <= book.lastColumn(); ++column)
            cells.append(book.value(row, column));
        out << cells.join(u'\t') << '\n';
    }
}

// Walks the fixed graded area column by column, whatever the size of the used range, so two files
// give the same cells in the same order.
void showFormats(const core::Workbook& book, QTextStream& out)
{
    for (int column = 1; column <= core::kGradedColumns; ++column) {
        for (int row = 1; row <= core::kGradedRows; ++row) {
            const core::CellFormat f = book.format(row, column);
            QStringList fields{core::cellName(row, column)};
            using P = core::FormatProperty;
            for (P p : {P::Size, P::Name, P::Bold, P::Italic, P::Underline, P::Color, P::Border,
                        P::HAlign, P::VAlign})
                fields.append(core::propertyName(p) + u'=' + core::propertyReading(f, p));
            fields.append(QStringLiteral("formula=") + book.formula(row, column));
            out << fields.join(u'\t') << '\n';
        }
    }
}

void showCharts(const core::Workbook& book, QTextStream& out)
{
    // The count comes first, so a workbook without charts still prints a 0.
    out << book.chartCount() << '\n';
    for (int n = 1; n <= book.chartCount(); ++n) {
        const core::ChartInfo chart = book.chart(n);
        out << "type=" << chart.type << "\ttitle=" << chart.title << '\n';
    }
}

int compare(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const qsizetype at = args.indexOf(QStringLiteral("--kind"));
    QStringList files = args;
    QString kindText;
    if (at >= 0) {
        kindText = args.value(at + 1);
        // Removes the option and its value wherever they stand, leaving the two files in order:
        // `a.xls --kind 格式 b.xls` has at = 1 and leaves a.xls and b.xls. If --kind is the last
        // word, qMin limits the removal to that one entry.
        files.remove(at, qMin<qsizetype>(2, files.size() - at));
    }
    const std::optional<core::SheetTaskKind> kind = core::sheetTaskKind(kindText);
    if (!kind || files.size() != 2) {
        err << s("用法: examdb sheet compare --kind 格式|内容|图表 标准答案文件 学生文件\n");
        return Usage;
    }
    core::Workbook model, student;
    // The model is opened first, and if that fails the student file is not tried.
    if (!openBook(files.at(0), &model, err) || !openBook(files.at(1), &student, err))
        return BadFile;
    const core::SheetComparison c = core::compareSheets(*kind, model, student);
    if (c.pass) {
        out << "pass\n";
        return Ok;
    }
    // A failed comparison is still a successful run and returns Ok, so a script must read the
    // first line, not the exit code.
    out << "fail\n"
        << (c.cell.isEmpty() ? QStringLiteral("chart") : c.cell) << '\t' << c.property
        << "\tmodel=" << c.modelReading << "\tstudent=" << c.studentReading << '\n';
    return Ok;
}

} // namespace

int runSheet(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString sub = args.value(0);
    if (sub == u"compare")
        return compare(args.mid(1), out, err);
    if (sub != u"show") {
        err << s("sheet 需要子命令 show 或 compare; 用 examdb --help 查看用法\n");
        return Usage;
    }
    QStringList rest = args.mid(1);
    // removeAll finds the flags in any position, before or after the file, and accepts repeats.
    const bool formats = rest.removeAll(QStringLiteral("--formats")) > 0;
    const bool charts = rest.removeAll(QStringLiteral("--charts")) > 0;
    if (rest.size() != 1 || (formats && charts)) {
        err << s("用法: examdb sheet show [--formats | --charts] 文件\n");
        return Usage;
    }
    core::Workbook book;
    if (!openBook(rest.first(), &book, err))
        return BadFile;
    if (formats)
        showFormats(book, out);
    else if (charts)
        showCharts(book, out);
    else
        showValues(book, out);
    return Ok;
}

} // namespace examdb
