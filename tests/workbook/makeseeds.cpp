// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the small workbooks of tests/data/workbook, the seeds of the reader's fuzz target:
//   workbook_make_seeds DIR
#include "core/workbook/writer.h"

#include "xlsxbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace core;

namespace {

// Gives true only if the whole array reached the file. Empty bytes stand for a workbook that could
// not be built; they are turned away before open(), because opening with WriteOnly would already
// create the file or cut an existing one to nothing.
bool write(const QDir& dir, const char* name, const QByteArray& bytes)
{
    QFile f(dir.filePath(QLatin1StringView(name)));
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exit codes: 2 for a wrong call, 1 when a workbook could not be built or written, 0 when the
    // three files are there.
    if (argc != 2) {
        std::fprintf(stderr, "usage: workbook_make_seeds DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    // Covers the plain cell kinds: text, a whole number, a fraction and a formula, with A2 = 12
    // and A3 = 85.5 feeding the formula in B3.
    WorkbookWriter values(QStringLiteral("名单"));
    values.setVerticallyCentred(true);
    values.setText(1, 1, QStringLiteral("学号"));
    values.setText(1, 2, QStringLiteral("姓名"));
    values.setNumber(2, 1, 12);
    values.setText(2, 2, QStringLiteral("张三"));
    values.setNumber(3, 1, 85.5);
    values.setFormula(3, 2, QStringLiteral("=A2+A3"));

    WorkbookWriter formats;
    CellStyle s;
    s.fontName = QStringLiteral("Arial");
    s.fontSize = 14;
    s.bold = true;
    s.italic = true;
    s.underline = QStringLiteral("double");
    s.color = QStringLiteral("C00000");
    s.borderLeft = QStringLiteral("thin");
    s.borderBottom = QStringLiteral("double");
    s.horizontal = QStringLiteral("center");
    s.vertical = QStringLiteral("top");
    // Column A carries the style and the chart's categories 1 to 4. Column B has no style and
    // holds the squares 1, 4, 9 and 16, which the chart plots.
    for (int r = 1; r <= 4; ++r) {
        formats.setNumber(r, 1, r, s);
        formats.setNumber(r, 2, r * r);
    }
    ChartDefinition chart;
    chart.type = QStringLiteral("bar/col/stacked");
    chart.title = QStringLiteral("标题");
    chart.categories = QStringLiteral("A1:A4");
    chart.values = {QStringLiteral("B1:B4")};
    chart.names = {QStringLiteral("平方")};
    // Below the last data row, 4.
    chart.row = 6;
    formats.addChart(chart);

    // What no writer of ours produces: prefixes, theme colours, shared formulas, rich text.
    const QByteArray crafted =
        XlsxBuilder("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is>"
                    "<r><t>rich </t></r><r><t>text</t></r><rPh><t>x</t></rPh></is></c></row>"
                    "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:B3\" si=\"0\">A$1*2</f>"
                    "<v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c></row>",
                    "<drawing r:id=\"rId1\"/>")
            .set(QStringLiteral("xl/styles.xml"),
                 "<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                 "main\"><x:fonts><x:font/><x:font><x:b/><x:color theme=\"5\" "
                 "tint=\"-0.25\"/></x:font></x:fonts><x:cellXfs><x:xf/><x:xf "
                 "fontId=\"1\"/></x:cellXfs></x:styleSheet>")
            .relate(QStringLiteral("styles"), QStringLiteral("styles.xml"))
            .charts({"<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/"
                     "chart\"><c:chart><c:plotArea><c:pieChart><c:ser><c:tx><c:v>s</c:v></c:tx>"
                     "</c:ser></c:pieChart></c:plotArea></c:chart></c:chartSpace>"})
            .bytes();

    QString error;
    // The && chain stops at the first failure, so the files after it are not written. toBytes()
    // runs as an argument of write(), so its empty result on failure ends the chain too.
    const bool ok = write(dir, "values.xlsx", values.toBytes(&error)) &&
                    write(dir, "formats.xlsx", formats.toBytes(&error)) &&
                    write(dir, "crafted.xlsx", crafted);
    if (!ok)
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
    return ok ? 0 : 1;
}
