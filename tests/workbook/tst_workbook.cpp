// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/colors.h"
#include "core/workbook/compare.h"
#include "core/workbook/convert.h"
#include "core/workbook/formula.h"
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"
#include "core/workbook/zippackage.h"

#include "xlsxbuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

using namespace core;

namespace {

// The folder lies beside the source tree, not in it. Tests that use it check that it exists and
// skip if it does not.
QString testdata(const QString& sub)
{
    return qEnvironmentVariable("EXAM_SOURCE_DIR") + QStringLiteral("/../shared/testdata/") + sub;
}

// Writes a workbook to memory and reads it back. A writer that fails gives empty bytes and only a
// warning here; the reader then returns a workbook that is not open, so callers check isOpen()
// before they trust a reading.
Workbook written(const WorkbookWriter& w)
{
    QString error;
    const QByteArray bytes = w.toBytes(&error);
    if (bytes.isEmpty())
        qWarning("writer: %s", qPrintable(error));
    return Workbook::fromBytes(bytes);
}

// One character from U+4E00 to U+9FFF is enough. The tests use it to tell a message meant for
// users from a raw library message.
bool isChinese(const QString& s)
{
    return s.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

// Wraps the children of a c:chart element into a whole chart part. It declares the prefixes c and
// a, so the fragments passed in can use both without declarations of their own.
QByteArray chartXml(const QByteArray& chartChildren)
{
    return "<?xml version=\"1.0\"?><c:chartSpace "
           "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
           chartChildren + "</c:chart></c:chartSpace>";
}

// A line chart with one series and no title of its own. The series name is the cached text
// "Sales", which the tests of automatic titles expect to see.
const QByteArray kOneSeries = "<c:plotArea><c:lineChart><c:grouping val=\"standard\"/><c:ser>"
                              "<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:pt "
                              "idx=\"0\"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx>"
                              "</c:ser></c:lineChart></c:plotArea>";

// Two copies of one 15x15 sheet with formats, formulas and a chart; `change` alters one.
WorkbookWriter gradedSheet()
{
    // The base that compare() alters. Its chart cases build the same cells again by hand, so a
    // change to the cells or the heading style here has to be made there as well.
    WorkbookWriter w(QStringLiteral("成绩"));
    CellStyle head;
    head.bold = true;
    head.fontName = QStringLiteral("宋体");
    head.borderBottom = QStringLiteral("thin");
    // Fills A1 to O15: a heading row, then r * c in each cell, for example 21 in C7. The
    // comparison tests rewrite some cells with these same numbers to change nothing but the
    // format.
    for (int c = 1; c <= 15; ++c) {
        w.setText(1, c, QStringLiteral("列%1").arg(c), head);
        for (int r = 2; r <= 15; ++r)
            w.setNumber(r, c, r * c);
    }
    // Replaces the 225 that the loop put into O15. The later write to a cell wins, and compare()
    // relies on that for its changes.
    w.setFormula(15, 15, QStringLiteral("=SUM(O2:O14)"));
    ChartDefinition chart;
    chart.values = {QStringLiteral("B2:B10")};
    chart.title = QStringLiteral("销量");
    chart.row = 17;
    w.addChart(chart);
    return w;
}

} // namespace

class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: a slot ending in _data fills a table first, and the slot
    // without the ending then runs once per row of it, reading the columns with QFETCH.
    void shiftFormula_data();
    void shiftFormula();
    void normaliseFormula_data();
    void normaliseFormula();
    void colors_data();
    void colors();

    void values_data();
    void values();
    void writerSheet();
    void formatRoundTrip_data();
    void formatRoundTrip();
    void chartRoundTrip_data();
    void chartRoundTrip();

    void crafted_data();
    void crafted();
    void craftedCharts_data();
    void craftedCharts();
    void badInput_data();
    void badInput();
    void zipLimits();
    void openErrors();
    void otherFormats();

    void compare_data();
    void compare();
    void taskKinds();

    void excelFiles();
    void miscFiles();
    void seedCorpus();
};

void TestWorkbook::shiftFormula_data()
{
    // `rows` and `columns` say how far the formula moves, down and to the right; negative values
    // move it up or left. Relative parts of a reference move along, parts behind a $ stay.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* f, int r, int c, const char* e) {
        QTest::newRow(name) << QString::fromUtf8(f) << r << c << QString::fromUtf8(e);
    };
    // Two columns to the right turn B into D; the row is fixed by its $, so the two rows down do
    // not show.
    row("mixed", "B$1", 2, 2, "D$1");
    row("range and absolute", "SUM(A1:B2)*$C$3", 2, 1, "SUM(B3:C4)*$C$3");
    // A reference to whole columns has no row to move, so the shift by 5 rows has no effect. One
    // column on, A:B becomes B:C, while in $C:D just the D moves.
    row("whole columns", "SUM(A:B)+$C:D", 5, 1, "SUM(B:C)+$C:E");
    // The counterpart for whole rows: the 9 columns have no effect, and $2 stays while 4 becomes
    // 6.
    row("whole rows", "SUM(1:3,$2:4)", 2, 9, "SUM(3:5,$2:6)");
    // Text in quotes is no reference. The doubled quote in the last string is an escaped quote and
    // does not end it, so the B2 behind it is still text and must stay.
    row("string literal", "\"A1\"&A1&\"\"\"B2\"", 1, 0, "\"A1\"&A2&\"\"\"B2\"");
    // A quoted sheet name can contain blanks, something that looks like a cell, and a doubled
    // apostrophe. It is passed over up to its closing apostrophe, and just the reference behind
    // the ! moves.
    row("quoted sheet", "'Sheet A1'!B2+'It''s'!C3", 1, 1, "'Sheet A1'!C3+'It''s'!D4");
    row("sheet name", "Sheet2!A1", 0, 1, "Sheet2!B1");
    // LOG10 is also a valid cell name, column LOG and row 10; the bracket behind it makes it a
    // function.
    row("function like a cell", "LOG10(A1)+ATAN2(B1,1)", 1, 0, "LOG10(A2)+ATAN2(B2,1)");
    row("prefixed function", "_xlfn.STDEV.S(B1:B3)", 0, 1, "_xlfn.STDEV.S(C1:C3)");
    // One row up from row 1 leaves the grid, so the reference becomes #REF! and the rest of the
    // formula stays.
    row("off the grid", "A1-1", -1, 0, "#REF!-1");
    // XFD is the last column of the .xlsx grid, number 16384.
    row("past last column", "XFD1", 0, 1, "#REF!");
    // The E3 inside 1.5E3 belongs to the number and must not become E4.
    row("number with exponent", "1.5E3+A1", 1, 0, "1.5E3+A2");
    // Brackets hold a table's column name, here one that contains A1, so nothing in them moves.
    row("structured reference", "SUM(Table1[Col A1])", 1, 1, "SUM(Table1[Col A1])");
    row("error literal", "#REF!+A1", 1, 0, "#REF!+A2");
}

void TestWorkbook::shiftFormula()
{
    QFETCH(QString, formula);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, expected);
    // The qualifier is needed: inside the class the plain name finds this test method and hides
    // the function under test, despite the using directive.
    QCOMPARE(core::shiftFormula(formula, rows, columns), expected);
}

void TestWorkbook::normaliseFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // The blank, the tab and the leading = go, and names and references turn to capitals, so that
    // two spellings of one formula compare equal.
    QTest::newRow("blanks and case")
        << QStringLiteral(" =sum( a1 ,\tb2 )") << QStringLiteral("SUM(A1,B2)");
    // Inside quotes both case and blanks are part of the value and are kept; the blanks after the
    // commas outside them are dropped.
    QTest::newRow("strings kept") << QStringLiteral("IF(A1=\"Yes Sir\", \"a  b\", 1)")
                                  << QStringLiteral("IF(A1=\"Yes Sir\",\"a  b\",1)");
    // The prefix is dropped in any case and also inside the argument list, so a file that stores
    // it equals a formula typed without it.
    QTest::newRow("_xlfn dropped") << QStringLiteral("_xlfn.concat(a1, _XLFN.IFS(TRUE,1))")
                                   << QStringLiteral("CONCAT(A1,IFS(TRUE,1))");
    // The blank in the quoted name stays because it is part of the name, but the name is put in
    // capitals like the rest.
    QTest::newRow("quoted sheet keeps blanks")
        << QStringLiteral("'my sheet'!a1 + 1") << QStringLiteral("'MY SHEET'!A1+1");
}

void TestWorkbook::normaliseFormula()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    // Qualified for the same reason as shiftFormula() above.
    QCOMPARE(core::normaliseFormula(formula), expected);
}

void TestWorkbook::colors_data()
{
    // `kind` travels as an int and is cast back in the test. Which of `index` and `rgb` counts
    // depends on it; the rows fill the other with 0.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("rgb");
    QTest::addColumn<double>("tint");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none is black") << int(ColorSpec::None) << 0 << 0u << 0.0 << "000000";
    QTest::newRow("auto is black") << int(ColorSpec::Auto) << 0 << 0u << 0.0 << "000000";
    QTest::newRow("rgb") << int(ColorSpec::Rgb) << 0 << 0x12AB34u << 0.0 << "12AB34";
    QTest::newRow("indexed 10") << int(ColorSpec::Indexed) << 10 << 0u << 0.0 << "FF0000";
    QTest::newRow("indexed 64 system") << int(ColorSpec::Indexed) << 64 << 0u << 0.0 << "000000";
    // Theme index 1 is the dark text colour although a theme lists that colour first: in the
    // indexes used by cells the first two entries are swapped.
    QTest::newRow("theme dk1") << int(ColorSpec::Theme) << 1 << 0u << 0.0 << "000000";
    // A tint changes the lightness and keeps the hue. A negative one scales it: with C0504D as the
    // base, lightness 0.527 times 0.7501 is about 0.396, which gives 953735. A positive one moves
    // it towards white: for 4F81BD, 0.525 * 0.6 + 0.4 is about 0.715, which gives 95B3D7.
    QTest::newRow("theme 5 darker") << int(ColorSpec::Theme) << 5 << 0u << -0.2499 << "953735";
    QTest::newRow("theme 4 lighter")
        << int(ColorSpec::Theme) << 4 << 0u << 0.3999755851924192 << "95B3D7";
    // An index beyond the theme falls back to black and is no error.
    QTest::newRow("out of range theme") << int(ColorSpec::Theme) << 40 << 0u << 0.0 << "000000";
}

void TestWorkbook::colors()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(uint, rgb);
    QFETCH(double, tint);
    QFETCH(QString, expected);
    ColorSpec c;
    c.kind = ColorSpec::Kind(kind);
    c.index = index;
    c.rgb = rgb;
    c.tint = tint;
    // The context holds the theme's colours first and the file's own indexed palette second; an
    // empty palette leaves the standard one in force.
    QCOMPARE(resolveColor(c, ColorContext{defaultThemeColors(), {}}), expected);
    // A file's own palette replaces the standard one.
    ColorSpec idx;
    idx.kind = ColorSpec::Indexed;
    // Palette indexes count from 0, so 1 picks the second entry.
    idx.index = 1;
    QCOMPARE(resolveColor(idx, ColorContext{{}, {0x111111, 0x222222}}), QStringLiteral("222222"));
}

void TestWorkbook::values_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole number") << "number"
                                  << "12"
                                  << "12";
    QTest::newRow("fraction") << "number"
                              << "85.5"
                              << "85.5";
    QTest::newRow("zero") << "number"
                          << "0"
                          << "0";
    QTest::newRow("negative") << "number"
                              << "-0.125"
                              << "-0.125";
    // 0.1 + 0.2 in binary gives this number. The reading has to round the noise away, or a
    // student's computed value would differ from a typed 0.3.
    QTest::newRow("binary fraction noise") << "number"
                                           << "0.30000000000000004"
                                           << "0.3";
    // Twelve digits have to come back in full, not in exponent form.
    QTest::newRow("large") << "number"
                           << "123456789012"
                           << "123456789012";
    QTest::newRow("text") << "text"
                          << "张三"
                          << "张三";
    // Blanks at the ends and doubled blanks are part of the text. XML processing may trim or merge
    // them unless the writer marks the text and the reader keeps it.
    QTest::newRow("text with blanks") << "text"
                                      << "  a  b "
                                      << "  a  b ";
    // Text made of digits must not pass through a number, which would lose the leading zeros.
    QTest::newRow("digits as text") << "text"
                                    << "007"
                                    << "007";
    // Nothing calculates the formula on the way, so its value is the cached 0 and not 3.
    QTest::newRow("formula: libxlsxwriter caches 0") << "formula"
                                                     << "=1+2"
                                                     << "0";
}

void TestWorkbook::values()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    WorkbookWriter w;
    if (kind == QLatin1StringView("number"))
        w.setNumber(3, 2, input.toDouble());
    else if (kind == QLatin1StringView("text"))
        w.setText(3, 2, input);
    else
        w.setFormula(3, 2, input);
    const Workbook wb = written(w);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    // The value comes back from B3 alone: the cell above and the cell to the right read as empty
    // text. The extent is the number of the last row and column, counted from 1, even though rows
    // 1 and 2 and column A hold nothing.
    QCOMPARE(wb.value(3, 2), expected);
    QCOMPARE(wb.value(2, 2), QString());
    QCOMPARE(wb.value(3, 3), QString());
    QCOMPARE(wb.lastRow(), 3);
    QCOMPARE(wb.lastColumn(), 2);
}

void TestWorkbook::writerSheet()
{
    WorkbookWriter w(QStringLiteral("学生名单"));
    // Sets the vertical alignment for the whole sheet. The checks below show both sides of it: a
    // cell never written still reads "center", while the "top" in a cell's own style wins.
    w.setVerticallyCentred(true);
    w.setText(1, 1, QStringLiteral("学号"));
    CellStyle top;
    top.vertical = QStringLiteral("top");
    w.setText(1, 2, QStringLiteral("姓名"), top);
    // Exactly the longest text an Excel cell can hold, so it must pass; one character more is
    // refused further down.
    const QString longText(32767, QLatin1Char('x')); // Excel's limit
    w.setText(2, 1, longText);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("名单.xlsx"));
    QString error;
    QVERIFY2(w.save(path, &error), qPrintable(error));
    // Saving twice also shows that writing does not use the writer up; toBytes() below produces
    // the same book a third time.
    QVERIFY(w.save(path, &error)); // replacing an existing file
    const Workbook wb = Workbook::open(path);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    QCOMPARE(wb.sheetName(), QStringLiteral("学生名单"));
    QCOMPARE(wb.value(1, 1), QStringLiteral("学号"));
    QCOMPARE(wb.value(2, 1), longText);
    QCOMPARE(wb.format(1, 1).vertical, QStringLiteral("center"));
    QCOMPARE(wb.format(1, 2).vertical, QStringLiteral("top"));
    QCOMPARE(wb.format(200, 50).vertical, QStringLiteral("center")); // never written
    QCOMPARE(Workbook::fromBytes(w.toBytes()).value(1, 2), QStringLiteral("姓名"));

    // Excel does not allow square brackets in a sheet name. The writer has to report that itself,
    // and in Chinese.
    WorkbookWriter badName(QStringLiteral("a[b]"));
    QVERIFY(!badName.save(dir.filePath(QStringLiteral("bad.xlsx")), &error));
    QVERIFY(isChinese(error));
    WorkbookWriter tooLong;
    // Row 3, column 2, so the message has to name B3 for the user to find the cell.
    tooLong.setText(3, 2, longText + QLatin1Char('x'));
    QVERIFY(!tooLong.save(dir.filePath(QStringLiteral("bad.xlsx")), &error));
    QVERIFY2(error.contains(QStringLiteral("B3")), qPrintable(error));
    // Neither failed save may leave a file behind, not even a partial one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("bad.xlsx"))));
}

void TestWorkbook::formatRoundTrip_data()
{
    QTest::addColumn<CellStyle>("style");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    // Builds a style from a function that changes a default CellStyle, so a row states just the
    // one property it is about.
    auto style = [](auto set) {
        CellStyle s;
        set(s);
        return s;
    };
    QTest::newRow("default") << CellStyle() << "size"
                             << "11";
    QTest::newRow("size") << style([](CellStyle& s) { s.fontSize = 14.5; }) << "size"
                          << "14.5";
    QTest::newRow("name") << style([](CellStyle& s) { s.fontName = QStringLiteral("黑体"); })
                          << "name"
                          << "黑体";
    QTest::newRow("bold") << style([](CellStyle& s) { s.bold = true; }) << "bold"
                          << "1";
    QTest::newRow("italic") << style([](CellStyle& s) { s.italic = true; }) << "italic"
                            << "1";
    QTest::newRow("color") << style([](CellStyle& s) { s.color = QStringLiteral("1F7A3C"); })
                           << "color"
                           << "1F7A3C";
    QTest::newRow("black") << style([](CellStyle& s) { s.color = QStringLiteral("000000"); })
                           << "color"
                           << "000000";
    for (const char* u : {"single", "double", "singleAccounting", "doubleAccounting"}) {
        QTest::addRow("underline %s", u)
            << style([u](CellStyle& s) { s.underline = QLatin1StringView(u); }) << "underline"
            << QString::fromLatin1(u);
    }
    const char* borders[] = {"thin",        "medium",        "dashed",     "dotted",
                             "thick",       "double",        "hair",       "mediumDashed",
                             "dashDot",     "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                             "slantDashDot"};
    // The side is i modulo 4, in the order left, right, top, bottom that the reading uses.
    // "double" has i = 5 and goes to the right side, so the expected reading is
    // "none,double,none,none". Thirteen styles over four sides give the left side four and the
    // others three.
    for (int i = 0; i < 13; ++i) {
        const QString b = QLatin1StringView(borders[i]);
        // Each style on a different side, so every side is read at least three times.
        const int side = i % 4;
        QStringList expected(4, QStringLiteral("none"));
        expected[side] = b;
        // Capturing by reference works because style() calls the function before it returns, while
        // `side` and `b` still live.
        QTest::addRow("border %s", borders[i]) << style([&](CellStyle& s) {
            (side == 0   ? s.borderLeft
             : side == 1 ? s.borderRight
             : side == 2 ? s.borderTop
                         : s.borderBottom) = b;
        }) << "border" << expected.join(QLatin1Char(','));
    }
    for (const char* h :
         {"left", "center", "right", "fill", "justify", "centerContinuous", "distributed"}) {
        QTest::addRow("halign %s", h)
            << style([h](CellStyle& s) { s.horizontal = QLatin1StringView(h); }) << "halign"
            << QString::fromLatin1(h);
    }
    // "bottom" is missing because it is what a cell without an alignment reads, so that row could
    // not tell a kept value from a lost one.
    for (const char* v : {"top", "center", "justify", "distributed"}) {
        QTest::addRow("valign %s", v)
            << style([v](CellStyle& s) { s.vertical = QLatin1StringView(v); }) << "valign"
            << QString::fromLatin1(v);
    }
}

void TestWorkbook::formatRoundTrip()
{
    QFETCH(CellStyle, style);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    WorkbookWriter w;
    w.setText(2, 3, QStringLiteral("x"), style);
    // D4 gets the style but no value. Formatting counts in grading even where a cell is empty, so
    // both cells must read alike.
    w.setStyle(4, 4, style); // a formatted empty cell reads the same
    const Workbook wb = written(w);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    // The row names the property as text, and propertyName() is what links it to the enum value. A
    // new row has to spell the property exactly as that function does.
    for (FormatProperty p : formatProperties()) {
        if (propertyName(p) != property)
            continue;
        QCOMPARE(propertyReading(wb.format(2, 3), p), expected);
        QCOMPARE(propertyReading(wb.format(4, 4), p), expected);
    }
    // Only that property differs from an untouched cell.
    const CellFormat plain = wb.format(1, 1);
    // The other properties must read as in A1, which was not written. This catches a writer or
    // reader that lets one setting spill into another, such as a border into the alignment.
    for (FormatProperty p : formatProperties()) {
        if (propertyName(p) != property)
            QCOMPARE(propertyReading(wb.format(2, 3), p), propertyReading(plain, p));
    }
    // Ties the comparison above to fixed ground: an untouched cell equals a default CellFormat.
    QCOMPARE(plain, CellFormat());
}

void TestWorkbook::chartRoundTrip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expectedTitle");
    // A type is the chart element, then the bar direction if it has one, then the grouping. Plain
    // forms such as "line" have no grouping part.
    const char* types[] = {"area",
                           "area/stacked",
                           "area/percentStacked",
                           "bar/bar/clustered",
                           "bar/bar/stacked",
                           "bar/bar/percentStacked",
                           "bar/col/clustered",
                           "bar/col/stacked",
                           "bar/col/percentStacked",
                           "doughnut",
                           "line",
                           "line/stacked",
                           "line/percentStacked",
                           "pie",
                           "scatter",
                           "radar",
                           "radar/filled"};
    // Each type runs once with a title and once without. Without a title and with an unnamed
    // series the title must read empty, not as some default text.
    for (const char* t : types) {
        QTest::addRow("%s titled", t) << QString::fromLatin1(t) << QStringLiteral("图表标题")
                                      << QStringList() << QStringLiteral("图表标题");
        QTest::addRow("%s untitled", t)
            << QString::fromLatin1(t) << QString() << QStringList() << QString();
    }
    // Excel shows the name of a single series as the title when the chart has none of its own, so
    // that name is the expected title.
    QTest::newRow("one named series")
        << "line" << QString() << QStringList{QStringLiteral("销量")} << QStringLiteral("销量");
    // With two series there is no single name to show, so the title stays empty.
    QTest::newRow("two named series")
        << "line" << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QString();
    QTest::newRow("own title wins") << "pie" << QStringLiteral("T")
                                    << QStringList{QStringLiteral("销量")} << QStringLiteral("T");
}

void TestWorkbook::chartRoundTrip()
{
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(QStringList, names);
    QFETCH(QString, expectedTitle);
    WorkbookWriter w;
    // Column A holds 1 to 5 for the categories; B and C hold two and three times that for up to
    // two series.
    for (int r = 1; r <= 5; ++r) {
        w.setNumber(r, 1, r);
        w.setNumber(r, 2, r * 2);
        w.setNumber(r, 3, r * 3);
    }
    ChartDefinition chart;
    chart.type = type;
    chart.title = title;
    chart.categories = QStringLiteral("A1:A5");
    chart.values = {QStringLiteral("B1:B5")};
    // Keeps the series and their names equal in number: the rows with no name or one name use
    // column B, the one with two names adds column C.
    if (names.size() > 1)
        chart.values.append(QStringLiteral("C1:C5"));
    chart.names = names;
    w.addChart(chart);
    // A second chart, lower on the sheet, shows that charts are counted and numbered in order and
    // that the first one's title does not leak into the next.
    ChartDefinition second;
    second.type = QStringLiteral("pie");
    second.values = {QStringLiteral("C1:C5")};
    second.title = QStringLiteral("第二");
    second.row = 20;
    w.addChart(second);

    const Workbook wb = written(w);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    QCOMPARE(wb.chartCount(), 2);
    QCOMPARE(wb.chart(1).type, type);
    QCOMPARE(wb.chart(1).title, expectedTitle);
    QCOMPARE(wb.chart(2), (ChartInfo{QStringLiteral("pie"), QStringLiteral("第二")}));
    // Charts count from 1; a number past the last gives an empty ChartInfo and no error.
    QCOMPARE(wb.chart(3), ChartInfo());
}

void TestWorkbook::crafted_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("cell");
    // Selects the getter that crafted() calls. "content" and "sheet" are accepted as well.
    QTest::addColumn<QString>("reading"); // value, formula=..., or a format property=...
    QTest::addColumn<QString>("expected");

    // A cell's s attribute is an index from 0 into cellXfs, whose entries point into fonts and
    // borders by index. Entry 1 leads to the bold Arial font and the border with start and end;
    // entry 2 to the font with palette colour 2. The bold font in dxfs belongs to conditional
    // formats and must not be counted among the fonts.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
        "<font><b val=\"true\"/><i val=\"0\"/><u/><sz val=\"14\"/><color theme=\"5\" "
        "tint=\"-0.2499\"/><name val=\"Arial\"/></font>"
        "<font><color indexed=\"2\"/></font><font><color rgb=\"00FF8000\"/></font></fonts>"
        "<borders><border/><border><start style=\"thin\"/><end style=\"double\"/><top/>"
        "<bottom style=\"hair\"/></border></borders>"
        "<cellXfs><xf/><xf fontId=\"1\" borderId=\"1\"><alignment horizontal=\"center\"/></xf>"
        "<xf fontId=\"2\"><alignment vertical=\"top\"/></xf><xf fontId=\"3\"/></cellXfs>"
        "<dxfs><dxf><font><b/></font></dxf></dxfs>"
        "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
        "<rgbColor rgb=\"FF123456\"/></indexedColors></colors></styleSheet>";
    // The first colour is a system colour, so its value comes from lastClr. 101010 differs from
    // plain black on purpose, so a reading shows whether the file's theme was used or the built-in
    // one.
    const QByteArray theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:clrScheme name=\"x\"><a:dk1><a:sysClr val=\"windowText\" "
        "lastClr=\"101010\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr "
        "val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr "
        "val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr "
        "val=\"C0504D\"/></a:accent2></a:clrScheme></a:themeElements></a:theme>";
    // Entry 1 has two formatted runs and a phonetic guide; entry 2 has a carriage return in the
    // _xHHHH_ form that .xlsx uses for characters XML would change.
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si><si><r><rPr><b/></rPr><t>rich </t></r><r><t>text</t></r>"
        "<rPh><t>ふりがな</t></rPh></si><si><t>line_x000D_break</t></si></sst>";
    // Cells and rows may leave out their position and then follow the one before: the third to
    // sixth cells of the first row are C1 to F1, and the row without a number is row 2. In that
    // row A2 is the master of shared formula 0, while B2 and C3 just refer to it.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c t=\"s\" s=\"2\"><v>2</v></c><c s=\"3\" t=\"b\"><v>1</v></c><c "
        "t=\"e\"><v>#DIV/0!</v></c>"
        "<c t=\"inlineStr\"><is><t>inline</t></is></c></row>"
        "<row><c r=\"A2\"><f t=\"shared\" ref=\"A2:C3\" si=\"0\">B$1 + Sheet2!B1 &amp; "
        "\"B1\"</f><v>1</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c>"
        "<c r=\"C3\"><f t=\"shared\" si=\"0\"/></c><c r=\"D2\"><f>_xlfn.CONCAT( a1 , "
        "\"x y\")</f><v>z</v></c></row>"
        "<row r=\"5\" s=\"2\" customFormat=\"1\"><c r=\"A5\"><v>5</v></c></row>";
    // The shared strings are related by an absolute path and the styles by a relative one, so both
    // ways of naming a part are followed.
    const QByteArray full =
        XlsxBuilder(rows, "")
            .set(QStringLiteral("xl/styles.xml"), styles)
            .relate(QStringLiteral("styles"), QStringLiteral("styles.xml"))
            .set(QStringLiteral("xl/theme/theme1.xml"), theme)
            .relate(QStringLiteral("theme"), QStringLiteral("theme/theme1.xml"))
            .set(QStringLiteral("xl/sharedStrings.xml"), sst)
            .relate(QStringLiteral("sharedStrings"), QStringLiteral("/xl/sharedStrings.xml"))
            .bytes();
    // Every row made here reads the same package; they differ in the cell and the reading.
    auto row = [&](const char* name, const char* cell, const char* reading, const char* expected) {
        QTest::newRow(name) << full << QString::fromLatin1(cell) << QString::fromLatin1(reading)
                            << QString::fromUtf8(expected);
    };
    row("shared string", "A1", "value", "plain");
    row("rich runs joined, phonetic left out", "B1", "value", "rich text");
    // The escape _x000D_ stands for the character with code 13.
    row("escaped carriage return", "C1", "value", "line\rbreak");
    row("boolean", "D1", "value", "TRUE");
    row("error", "E1", "value", "#DIV/0!");
    row("inline string", "F1", "value", "inline");
    // A1 has s="1", entry 1 names font 1, and that has theme 5 with tint -0.2499. Theme 5 is the
    // file's accent2, C0504D, darkened to 953735.
    row("theme colour with tint", "A1", "color", "953735");
    row("bold val=true", "A1", "bold", "1");
    // An element with val="0" switches the property off; its mere presence does not mean italic.
    row("italic val=0", "A1", "italic", "0");
    row("bare u is single", "A1", "underline", "single");
    row("size", "A1", "size", "14");
    row("name", "A1", "name", "Arial");
    // The names start and end stand for left and right. The empty top element has no style, so it
    // reads "none"; the order is left, right, top, bottom.
    row("start/end borders", "A1", "border", "thin,double,none,hair");
    row("alignment", "A1", "halign", "center");
    row("default vertical", "A1", "valign", "bottom");
    // B1 has no s attribute, so entry 0 applies; its font 0 has theme colour 1.
    row("theme dk1 from the file", "B1", "color", "101010");
    // C1 uses font 2 with palette index 2, the third colour of the file's own list.
    row("file's indexed palette", "C1", "color", "123456");
    // The rgb attribute has eight digits, the first two for alpha; just the last six count.
    row("alpha byte dropped", "D1", "color", "FF8000");
    // A formula is read normalised and with a leading =. The blanks around + and & are gone and
    // the sheet name is in capitals, but the "B1" in quotes is unchanged.
    row("shared master", "A2", "formula", "=B$1+SHEET2!B1&\"B1\"");
    // B2 lies one column right of the master A2, so the relative B becomes C in both references,
    // and the quoted "B1" stays.
    row("shared follower", "B2", "formula", "=C$1+SHEET2!C1&\"B1\"");
    // C3 is two columns right of the master and one row down: B$1 becomes D$1 with its row fixed,
    // and Sheet2!B1 becomes Sheet2!D2.
    row("shared follower two down", "C3", "formula", "=D$1+SHEET2!D2&\"B1\"");
    row("normalised formula", "D2", "formula", "=CONCAT(A1,\"x y\")");
    row("cell without formula", "A1", "formula", "");
    // A cell's content is its formula if it has one; the cached value "z" plays no part.
    row("content is formula", "D2", "content", "=CONCAT(A1,\"x y\")");
    row("content is value", "B1", "content", "rich text");
    // B5 is not in the file, so it takes the style of its row, entry 2, which aligns to the top.
    row("row style for unlisted cell", "B5", "valign", "top");
    // A5 is in the file without an s attribute, which means entry 0. The row's style does not
    // apply to a cell that is listed.
    row("listed cell in styled row", "A5", "valign", "bottom");

    // The column ranges stand out of order, 6 before 2 to 4, and the sheet has no cells at all, so
    // the readings can come from the column styles alone.
    const QByteArray withColumns =
        XlsxBuilder()
            .set(QStringLiteral("xl/worksheets/sheet1.xml"),
                 "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                 "<cols><col min=\"6\" max=\"6\" style=\"2\"/><col min=\"2\" max=\"4\" "
                 "style=\"1\"/></cols><sheetData/></worksheet>")
            .set(QStringLiteral("xl/styles.xml"), styles)
            .relate(QStringLiteral("styles"), QStringLiteral("styles.xml"))
            .bytes();
    QTest::newRow("column style") << withColumns << "C9"
                                  << "halign"
                                  << "center";
    // E is column 5, in the gap between the ranges 2 to 4 and 6, and must not take the style of
    // either neighbour.
    QTest::newRow("between column ranges") << withColumns << "E9"
                                           << "halign"
                                           << "general";
    QTest::newRow("later column range") << withColumns << "F1"
                                        << "valign"
                                        << "top";

    // Prefixed elements and the Strict namespaces.
    const QByteArray strictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const QByteArray strictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    // Unusual prefixes, x and rel, together with the Strict namespace addresses. Elements have to
    // be recognised by namespace and local name, since the prefix is free for each file to choose.
    XlsxBuilder strict;
    strict.set(QStringLiteral("xl/workbook.xml"),
               "<x:workbook xmlns:x=\"" + strictMain + "\" xmlns:rel=\"" + strictRel +
                   "\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" "
                   "rel:id=\"rId1\"/></x:sheets></x:workbook>");
    strict.set(QStringLiteral("xl/worksheets/sheet1.xml"),
               "<x:worksheet xmlns:x=\"" + strictMain +
                   "\"><x:sheetData><x:row r=\"2\"><x:c r=\"C2\"><x:v>4.25</x:v></x:c>"
                   "</x:row></x:sheetData></x:worksheet>");
    QTest::newRow("strict, prefixed") << strict.bytes() << "C2"
                                      << "value"
                                      << "4.25";

    // A follower written before its master, as some writers do.
    const QByteArray reversed = XlsxBuilder("<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"3\"/>"
                                            "</c></row><row r=\"2\"><c r=\"B2\"><f t=\"shared\" "
                                            "si=\"3\" ref=\"B1:B2\">A2*2</f></c></row>")
                                    .bytes();
    // B1 comes before its master B2, so its formula can be worked out only after the master was
    // read. B1 is one row above, which turns A2*2 into A1*2.
    QTest::newRow("follower before master") << reversed << "B1"
                                            << "formula"
                                            << "=A1*2";

    // The first worksheet in tab order, wherever its part lives; chart sheets do not count.
    XlsxBuilder order("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>");
    // Two worksheets and a chart sheet. sheet1.xml has 2 in A1 and first.xml has 1, so the value
    // read tells which part was taken as the first sheet.
    order.set(QStringLiteral("xl/workbook.xml"),
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"C\" sheetId=\"3\" r:id=\"rId9\"/><sheet name=\"Two\" "
              "sheetId=\"2\" r:id=\"rId8\"/><sheet name=\"One\" sheetId=\"1\" "
              "r:id=\"rId1\"/></sheets></workbook>");
    order.set(QStringLiteral("xl/worksheets/first.xml"),
              XlsxBuilder::sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    order.relate(QStringLiteral("worksheet"), QStringLiteral("/xl/worksheets/first.xml"));
    order.relate(QStringLiteral("chartsheet"), QStringLiteral("chartsheets/sheet1.xml"));
    QByteArray orderBytes = order.bytes();
    // rId2 is first.xml and rId3 the chart sheet; point the tabs at them.
    orderBytes = XlsxBuilder(order)
                     .set(QStringLiteral("xl/workbook.xml"),
                          "<workbook "
                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships\"><sheets><sheet name=\"C\" sheetId=\"3\" "
                          "r:id=\"rId3\"/><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/>"
                          "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
                     .bytes();
    // The tabs are C (the chart sheet), Two (first.xml) and One (sheet1.xml). With C left out, Two
    // is the first, so A1 reads 1.
    QTest::newRow("tab order") << orderBytes << "A1"
                               << "value"
                               << "1";
    // The list of sheet names leaves the chart sheet out as well, so names and sheet numbers stay
    // in step.
    QTest::newRow("tab order name") << orderBytes << "A1"
                                    << "sheet"
                                    << "Two";

    // No styles part at all.
    QTest::newRow("no styles: default font")
        << XlsxBuilder("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").bytes() << "A1"
        << "name"
        << "Calibri";

    // A million empty rows and a value at the end.
    QByteArray many;
    // 20 MiB in one allocation, more than the rows need: the longest empty row takes 17 bytes,
    // about 17 million bytes in all.
    many.reserve(20 << 20);
    for (int r = 1; r < 1000000; ++r)
        many += "<row r=\"" + QByteArray::number(r) + "\"/>";
    // The value sits in row 1,000,000, still inside the grid of 1,048,576 rows, so the reader must
    // get through the empty ones without storing much for each.
    many += "<row r=\"1000000\"><c r=\"B1000000\" t=\"inlineStr\"><is><t>end</t></is></c></row>";
    // Longer than the 32,767 characters Excel allows. The writer refuses such text, but the reader
    // has to take a file that has it.
    const QByteArray longCell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                QByteArray(100000, 'y') + "</t></is></c></row>";
    QTest::newRow("100,000-character cell") << XlsxBuilder(longCell).bytes() << "A1"
                                            << "value" << QString(100000, QLatin1Char('y'));
    QTest::newRow("million empty rows") << XlsxBuilder(many).bytes() << "B1000000"
                                        << "value"
                                        << "end";
}

void TestWorkbook::crafted()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, cell);
    QFETCH(QString, reading);
    QFETCH(QString, expected);
    const Workbook wb = Workbook::fromBytes(package);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    int row = 0, column = 0;
    // Turns a name such as "C9" into row 9 and column 3; a misspelt cell in the table fails here
    // and not as a wrong reading.
    QVERIFY(parseCellName(cell, &row, &column));
    QString actual;
    if (reading == QLatin1StringView("value"))
        actual = wb.value(row, column);
    else if (reading == QLatin1StringView("formula"))
        actual = wb.formula(row, column);
    else if (reading == QLatin1StringView("content"))
        actual = wb.content(row, column);
    else if (reading == QLatin1StringView("sheet"))
        actual = wb.sheetNames().value(0);
    // Readings that are not one of the getters above are names of format properties. For "value"
    // and the like no property matches, and `actual` keeps what the getter gave.
    for (FormatProperty p : formatProperties()) {
        if (propertyName(p) == reading)
            actual = propertyReading(wb.format(row, column), p);
    }
    QCOMPARE(actual, expected);
}

void TestWorkbook::craftedCharts_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");

    // Two series, so no automatic title arises from a series name, and a title on the value axis
    // that a search for any title element would find by mistake.
    const QByteArray bar = "<c:plotArea><c:barChart><c:barDir val=\"bar\"/><c:grouping "
                           "val=\"stacked\"/><c:ser/><c:ser/></c:barChart><c:valAx><c:title><c:tx>"
                           "<c:rich><a:p><a:r><a:t>axis</a:t></a:r></a:p></c:rich></c:tx>"
                           "</c:title></c:valAx></c:plotArea>";
    const QByteArray drawingTag = "<drawing r:id=\"rId1\"/>";
    // Puts the charts into a package whose sheet refers to a drawing. A row can pass its own
    // drawing XML to test how charts are found in it.
    auto package = [&](const QList<QByteArray>& charts, const QByteArray& drawing = {}) {
        return XlsxBuilder({}, drawingTag).charts(charts, drawing).bytes();
    };
    // Runs within a paragraph are joined without a gap, and paragraphs are separated by a line
    // break.
    QTest::newRow("rich title, two paragraphs")
        << package({chartXml("<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales </a:t></a:r><a:r><a:t>"
                             "2024</a:t></a:r></a:p><a:p><a:r><a:t>Q1</a:t></a:r></a:p></c:rich>"
                             "</c:tx></c:title>" +
                             bar)})
        << 1 << "bar/bar/stacked"
        << "Sales 2024\nQ1";
    // The word "axis" stands in a c:title too, but under c:valAx. Only a title directly under the
    // chart counts.
    QTest::newRow("axis title is not the chart title")
        << package({chartXml("<c:autoTitleDeleted val=\"1\"/>" + bar)}) << 1 << "bar/bar/stacked"
        << "";
    // The title refers to a cell. The text is taken from the cache stored with the chart, since
    // the sheet here has no cells.
    QTest::newRow("cached reference title")
        << package({chartXml("<c:title><c:tx><c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:pt "
                             "idx=\"0\"><c:v>Cached</c:v></c:pt></c:strCache></c:strRef></c:tx>"
                             "</c:title>" +
                             bar)})
        << 1 << "bar/bar/stacked"
        << "Cached";
    QTest::newRow("automatic title from the one series")
        << package({chartXml(kOneSeries)}) << 1 << "line"
        << "Sales";
    // A title element without text means that the title is shown but was not typed, so the name of
    // the one series appears.
    QTest::newRow("empty title element shows the series name")
        << package({chartXml("<c:title/>" + kOneSeries)}) << 1 << "line"
        << "Sales";
    // The element has no val attribute, and its default is true: the title was deleted, and the
    // series name must not take its place.
    QTest::newRow("automatic title deleted")
        << package({chartXml("<c:autoTitleDeleted/>" + kOneSeries)}) << 1 << "line"
        << "";
    // Without c:barDir the direction is "col", the default. The 3-D form stays visible in the
    // type, so it does not compare equal to a flat chart.
    QTest::newRow("3-D and default bar direction")
        << package({chartXml("<c:plotArea><c:layout/><c:bar3DChart><c:grouping "
                             "val=\"clustered\"/></c:bar3DChart></c:plotArea>")})
        << 1 << "bar3D/col/clustered"
        << "";
    // The plot area holds an area group and a line group; the type comes from the first.
    QTest::newRow("combined chart: first group counts")
        << package({chartXml("<c:plotArea><c:areaChart><c:grouping "
                             "val=\"percentStacked\"/></c:areaChart><c:lineChart/></c:plotArea>")})
        << 1 << "area/percentStacked"
        << "";
    // A pie and a doughnut chart, so the type shows which of the two was given number 1.
    QTest::newRow("chart 1 is the first in the drawing")
        << package({chartXml("<c:plotArea><c:pieChart/></c:plotArea>"),
                    chartXml("<c:plotArea><c:doughnutChart/></c:plotArea>")})
        << 2 << "pie"
        << "";

    const QByteArray ns =
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The frames hold nothing but the reference to their chart, so they can be placed at different
    // depths of the drawing below.
    const QByteArray frame1 = "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"rId1\"/>"
                              "</a:graphicData></a:graphic></xdr:graphicFrame>";
    const QByteArray frame2 = "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"rId2\"/>"
                              "</a:graphicData></a:graphic></xdr:graphicFrame>";
    // The first chart sits inside a group of shapes and must still be found. The second stands in
    // both branches of the alternate content, which are two forms of one object, so the count is 2
    // and not 3.
    QTest::newRow("grouped shapes and alternate content")
        << package({chartXml("<c:plotArea><c:radarChart><c:radarStyle val=\"filled\"/>"
                             "</c:radarChart></c:plotArea>"),
                    chartXml("<c:plotArea><c:pieChart/></c:plotArea>")},
                   "<xdr:wsDr " + ns + "><xdr:twoCellAnchor><xdr:grpSp>" + frame1 +
                       "</xdr:grpSp></xdr:twoCellAnchor><mc:AlternateContent><mc:Choice "
                       "Requires=\"c14\"><xdr:twoCellAnchor>" +
                       frame2 + "</xdr:twoCellAnchor></mc:Choice><mc:Fallback><xdr:twoCellAnchor>" +
                       frame2 +
                       "</xdr:twoCellAnchor></mc:Fallback></mc:AlternateContent></xdr:wsDr>")
        << 2 << "radar/filled"
        << "";
    // A sheet without a drawing has no charts: the count is 0, and chart 1 reads empty.
    QTest::newRow("no drawing") << XlsxBuilder().bytes() << 0 << ""
                                << "";
}

void TestWorkbook::craftedCharts()
{
    QFETCH(QByteArray, package);
    QFETCH(int, count);
    QFETCH(QString, type);
    QFETCH(QString, title);
    const Workbook wb = Workbook::fromBytes(package);
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    QCOMPARE(wb.chartCount(), count);
    QCOMPARE(wb.chart(1).type, type);
    QCOMPARE(wb.chart(1).title, title);
}

void TestWorkbook::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("needle"); // part of the expected message

    WorkbookWriter w;
    w.setText(1, 1, QStringLiteral("hello"));
    // A sound workbook that the rows below cut short or damage.
    const QByteArray good = w.toBytes();
    QVERIFY(!good.isEmpty());

    QTest::newRow("empty") << QByteArray() << "空";
    QTest::newRow("plain text") << QByteArray("学号,姓名\n1,张三\n") << "不是电子表格";
    // A zip file has its directory at the end, so the first half has entries but no directory.
    QTest::newRow("truncated zip") << good.left(good.size() / 2) << "损坏";
    QByteArray corrupt = good;
    // XOR with a constant other than 0 changes each of the 64 bytes and keeps the length, so the
    // positions recorded in the zip directory still hold.
    for (qsizetype i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    QTest::newRow("corrupt deflate data") << corrupt << "损坏";
    // A sound zip file that is no workbook needs a message of its own, apart from the one for
    // damage.
    QTest::newRow("zip without workbook")
        << zipParts({{QStringLiteral("readme.txt"), "hi"}}) << "不是 Excel 工作簿";
    // The c element is not closed, so the zip layer succeeds and the XML parser has to report the
    // error.
    QTest::newRow("malformed sheet XML")
        << XlsxBuilder("<row r=\"1\"><c r=\"A1\"><v>1</v></row>").bytes() << "XML 格式错误";
    QTest::newRow("malformed workbook XML")
        << XlsxBuilder().set(QStringLiteral("xl/workbook.xml"), "<workbook><sheets>").bytes()
        << "XML";
    QTest::newRow("missing sheet part")
        << XlsxBuilder().remove(QStringLiteral("xl/worksheets/sheet1.xml")).bytes() << "缺少";
    // One row past the last of the grid, 1,048,576.
    QTest::newRow("row past the grid")
        << XlsxBuilder("<row r=\"1048577\"><c><v>1</v></c></row>").bytes() << "无效";
    // Four letters name a column beyond XFD, the last one.
    QTest::newRow("cell reference nonsense")
        << XlsxBuilder("<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>").bytes() << "无效";
    // The cell asks for shared string 7, but the package was given no shared strings.
    QTest::newRow("shared string out of range")
        << XlsxBuilder("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>").bytes()
        << "共享字符串";
    // Each entity repeats the one before it 16 times, starting from 16 characters, so f alone
    // stands for 16 to the power 6, that is 16,777,216 characters, and the cell asks for three of
    // them. The reader has to stop with an XML error and not build the text.
    QTest::newRow("entity expansion")
        << XlsxBuilder()
               .set(QStringLiteral("xl/worksheets/sheet1.xml"),
                    "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                    "<worksheet "
                    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&f;&f;&f;</t></is>"
                    "</c></row></sheetData></worksheet>")
               .bytes()
        << "XML";
    // Excel allows 8,192 characters in a formula; this one has 9,000.
    QTest::newRow("formula over Excel's limit")
        << XlsxBuilder("<row r=\"1\"><c r=\"A1\"><f>" + QByteArray(9000, '1') + "</f></c></row>")
               .bytes()
        << "公式超过";
    // Here the single formula is within the limit, with 8,000 characters. The danger is the sum:
    // 20,000 cells sharing it would need 160 million characters from a small file, so the total
    // has to be limited too.
    QByteArray followers = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\" ref=\"A1:A20000\">" +
                           QByteArray(8000, '1') + "</f></c></row>";
    for (int r = 2; r <= 20000; ++r)
        followers +=
            "<row r=\"" + QByteArray::number(r) + "\"><c><f t=\"shared\" si=\"0\"/></c></row>";
    QTest::newRow("shared formula expansion") << XlsxBuilder(followers).bytes() << "公式过多";
    QTest::newRow("no worksheet")
        << XlsxBuilder()
               .set(QStringLiteral("xl/workbook.xml"),
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<sheets/></workbook>")
               .bytes()
        << "没有工作表";

    // 70 MiB of blanks inside the sheet: over the per-entry limit, declared honestly.
    QByteArray huge = XlsxBuilder::sheet({});
    // The blanks go between the elements, so the XML stays valid and nothing but the size is
    // wrong. Repeated blanks also compress to very little, which makes the package itself small.
    huge.insert(huge.indexOf("<sheetData>"), QByteArray(70 << 20, ' '));
    const QByteArray bomb =
        XlsxBuilder().set(QStringLiteral("xl/worksheets/sheet1.xml"), huge).bytes();
    QTest::newRow("zip bomb") << bomb << "过大";
    // The same entry with headers that claim 1,000 bytes: the bytes actually read count.
    QByteArray lying = bomb;
    const QByteArray name = "xl/worksheets/sheet1.xml";
    // The name of a part appears in its local header and again in the central directory, so the
    // loop goes through every occurrence and changes the size in both.
    for (qsizetype at = lying.indexOf(name); at >= 0; at = lying.indexOf(name, at + 1)) {
        // Local header: uncompressed size 8 bytes before the name length field (offset 22
        // of the header, the name at 30); central header: offset 24, the name at 46.
        const bool central = at >= 46 && lying.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4);
        // Both formulas step back from the name to the start of the header and then to the size
        // field: 22 bytes before the name in the central header, 8 in the local one.
        const qsizetype field = central ? at - 46 + 24 : at - 30 + 22;
        // An occurrence that follows neither kind of header is left alone.
        if (!central && lying.mid(at - 30, 4) != QByteArray("PK\x03\x04", 4))
            continue;
        // 1,000 is 0x03E8, stored with the low byte first. Four bytes replace four bytes, so
        // nothing behind them moves.
        const char small[4] = {char(0xE8), 0x03, 0, 0};
        lying.replace(field, 4, small, 4);
    }
    QTest::newRow("zip bomb with lying sizes") << lying << "过大";
}

void TestWorkbook::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, needle);
    // The bytes have no path, so the name is passed along for the message; users who hand in
    // several files need to see which one failed.
    const Workbook wb = Workbook::fromBytes(bytes, QStringLiteral("坏文件.xlsx"));
    QVERIFY(!wb.isOpen());
    QVERIFY2(wb.errorString().contains(needle), qPrintable(wb.errorString()));
    QVERIFY2(wb.errorString().contains(QStringLiteral("坏文件.xlsx")),
             qPrintable(wb.errorString()));
    QVERIFY(isChinese(wb.errorString()));
    // A failed workbook answers every read with nothing, never a crash.
    QCOMPARE(wb.value(1, 1), QString());
    QCOMPARE(wb.chartCount(), 0);
    QCOMPARE(wb.format(1, 1), CellFormat());
}

void TestWorkbook::zipLimits()
{
    // Five parts, p0 to p4, of 600 bytes each. Each limit below is set so that just one of the
    // three is exceeded.
    QMap<QString, QByteArray> parts;
    for (int i = 0; i < 5; ++i)
        parts.insert(QStringLiteral("p%1").arg(i), QByteArray(600, 'a' + i));
    const QByteArray zip = zipParts(parts);

    // The limits are the number of entries, the size of one entry and the total read. Four entries
    // allowed against five present fails in open(), before anything is unpacked.
    ZipPackage tooMany(ZipLimits{4, 1000, 10000});
    QVERIFY(!tooMany.open(zip));
    QVERIFY(tooMany.error().contains(QStringLiteral("条目过多")));

    // The size of an entry is enforced by read(), not by open(): 600 bytes are over the 500
    // allowed, and the output stays empty.
    ZipPackage perEntry(ZipLimits{10, 500, 10000});
    QVERIFY(perEntry.open(zip));
    QByteArray out;
    QVERIFY(!perEntry.read(QStringLiteral("p0"), &out));
    QVERIFY(out.isEmpty());

    // The total counts over the reads of one package: p0 and p1 make 1,200 of the 1,500 bytes, and
    // p2 would bring it to 1,800. A new object starts from zero.
    ZipPackage total(ZipLimits{10, 1000, 1500});
    QVERIFY(total.open(zip));
    QVERIFY(total.read(QStringLiteral("/P0"), &out)); // any case, leading slash
    QCOMPARE(out, QByteArray(600, 'a'));
    QVERIFY(total.read(QStringLiteral("p1"), &out));
    QVERIFY(!total.read(QStringLiteral("p2"), &out));
    QVERIFY(total.error().contains(QStringLiteral("总量过大")));
}

void TestWorkbook::openErrors()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("没有.xlsx"));
    Workbook wb = Workbook::open(missing);
    QVERIFY(!wb.isOpen());
    QVERIFY2(wb.errorString().contains(QStringLiteral("找不到")), qPrintable(wb.errorString()));

    // A folder exists but is no file, so it gets a message of its own.
    wb = Workbook::open(dir.path());
    QVERIFY(wb.errorString().contains(QStringLiteral("文件夹")));

    WorkbookWriter w;
    w.setText(1, 1, QStringLiteral("x"));
    const QString path = dir.filePath(QStringLiteral("locked.xlsx"));
    // The error pointer may be null for a caller that does not need the message.
    QVERIFY(w.save(path, nullptr));
    QVERIFY(Workbook::open(path).isOpen());
    // The file has one sheet. Asking for the second must name the number in the message and not
    // fall back to the first.
    QCOMPARE(Workbook::open(path, 2).errorString().contains(QStringLiteral("第 2 张")), true);
    // Takes the right to read away and leaves the right to write, so the file is still found but
    // cannot be opened.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    QFile probe(path);
    // Permissions do not bind root, so the probe checks whether they work here before the test
    // relies on them.
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root); the unreadable case needs a user");
    wb = Workbook::open(path);
    QVERIFY(!wb.isOpen());
    QVERIFY2(wb.errorString().contains(QStringLiteral("没有读取权限")),
             qPrintable(wb.errorString()));
}

void TestWorkbook::otherFormats()
{
    // Just the start of an old Office file, padded from 8 to 512 bytes. The format is told from
    // the content, since no file name is passed with these bytes at first.
    QByteArray xls("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    xls.append(QByteArray(504, '\0'));
    // A local zip header takes 30 bytes, the 4 of the signature and 26 more. The entry's name
    // "mimetype" follows directly, and then its content, which is how an OpenDocument file can be
    // recognised from its first bytes.
    QByteArray ods("PK\x03\x04", 4);
    ods.append(QByteArray(26, '\0'));
    ods.append("mimetypeapplication/vnd.oasis.opendocument.spreadsheet");

    // Without LibreOffice: a message that asks for .xlsx.
    qputenv("EXAM_SOFFICE", "/nonexistent/soffice");
    for (const QByteArray& bytes : {xls, ods}) {
        const Workbook wb = Workbook::fromBytes(bytes);
        QVERIFY(!wb.isOpen());
        QVERIFY2(wb.errorString().contains(QStringLiteral("另存为 .xlsx")),
                 qPrintable(wb.errorString()));
    }

#ifdef Q_OS_UNIX
    // A stand-in for soffice that "converts" by copying a ready .xlsx: checks the
    // arguments that reach it and that the result is read.
    QTemporaryDir dir;
    WorkbookWriter w;
    w.setText(1, 1, QStringLiteral("converted"));
    QVERIFY(w.save(dir.filePath(QStringLiteral("ready.xlsx")), nullptr));
    const QString script = dir.filePath(QStringLiteral("soffice"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "case \"$1\" in -env:UserInstallation=file://*) ;; *) exit 3 ;; esac\n"
            "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
            "cp \"" +
            QFile::encodeName(dir.filePath(QStringLiteral("ready.xlsx"))) +
            "\" \"$out/$(basename \"$1\" | sed 's/\\.[a-z]*$//').xlsx\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("EXAM_SOFFICE", QFile::encodeName(script));
    // The content is still the padded stub, so the value read below can come only from the file
    // the script copied.
    const Workbook wb = Workbook::fromBytes(xls, QStringLiteral("a.xls"));
    QVERIFY2(wb.isOpen(), qPrintable(wb.errorString()));
    QCOMPARE(wb.value(1, 1), QStringLiteral("converted"));

    // A converter that hangs is given up on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This script ends at once with status 1 and writes no result. The file keeps the right to
    // execute from before, since rewriting it does not change its permissions.
    f.write("#!/bin/sh\nexit 1\n");
    f.close();
    const Workbook failed = Workbook::fromBytes(ods);
    QVERIFY(!failed.isOpen());
    QVERIFY2(failed.errorString().contains(QStringLiteral("无法转换")),
             qPrintable(failed.errorString()));

    // A converter that hangs is ended with what it started, as soffice starts soffice.bin.
    const QString pidFile = dir.filePath(QStringLiteral("office.pid"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The shell notes the pid of its background child and then waits for it, so ending the shell
    // alone would leave the child running.
    f.write("#!/bin/sh\nsleep 600 &\necho $! > \"" + QFile::encodeName(pidFile) + "\"\nwait\n");
    f.close();
    QByteArray converted;
    QString error;
    // Called directly, because the limit of 1000 can be passed here; going through Workbook would
    // use the time limit set there.
    QVERIFY(!convertToXlsx(ods, QStringLiteral("ods"), &converted, &error, 1000));
    QVERIFY2(error.contains(QStringLiteral("超时")), qPrintable(error));
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const QString status =
        QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid.readAll().trimmed()));
    // Polls, because the child may need a moment to disappear after the conversion returned. A
    // zombie counts as ended. The second condition is a lambda called on the spot, since the macro
    // takes an expression and the file has to be opened first.
    QTRY_VERIFY(!QFile::exists(status) || [&] {
        QFile st(status);
        return st.open(QIODevice::ReadOnly) && st.readAll().contains("State:\tZ");
    }());
#endif
    qunsetenv("EXAM_SOFFICE");
}

void TestWorkbook::compare_data()
{
    // `change` is a key that compare() turns into an edit of the student's book; an empty one
    // leaves the two books alike. `cell` and `property` are where the first difference has to be
    // reported, empty for a pass.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("pass");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("property");
    const int format = int(SheetTaskKind::Format), content = int(SheetTaskKind::Content),
              chart = int(SheetTaskKind::Chart);
    QTest::newRow("format same") << format << "" << true << ""
                                 << "";
    QTest::newRow("bold in A1") << format << "bold A1" << false << "A1"
                                << "bold";
    QTest::newRow("colour in O15") << format << "color O15" << false << "O15"
                                   << "color";
    QTest::newRow("size in C7") << format << "size C7" << false << "C7"
                                << "size";
    QTest::newRow("border in B2") << format << "border B2" << false << "B2"
                                  << "border";
    // P is column 16 and the next case uses row 16, one step past the graded area of 15 by 15 on
    // either side. O15, its last cell, must still count.
    QTest::newRow("bold in P1 is outside") << format << "bold P1" << true << ""
                                           << "";
    QTest::newRow("bold in A16 is outside") << format << "bold A16" << true << ""
                                            << "";
    QTest::newRow("format ignores values") << format << "value C3" << true << ""
                                           << "";
    QTest::newRow("content same") << content << "" << true << ""
                                  << "";
    // A content difference is reported under the property "formula" even when the cells hold plain
    // values.
    QTest::newRow("value in C3") << content << "value C3" << false << "C3"
                                 << "formula";
    QTest::newRow("formula in O15") << content << "formula O15" << false << "O15"
                                    << "formula";
    QTest::newRow("content ignores formats") << content << "bold A1" << true << ""
                                             << "";
    QTest::newRow("value in P1 is outside") << content << "value P1" << true << ""
                                            << "";
    QTest::newRow("chart same") << chart << "" << true << ""
                                << "";
    // A chart belongs to no cell, so the cell stays empty in these cases.
    QTest::newRow("chart type") << chart << "chart type" << false << ""
                                << "type";
    QTest::newRow("chart title") << chart << "chart title" << false << ""
                                 << "title";
    // A missing chart is reported as a difference in the count, before type or title are compared.
    QTest::newRow("no chart") << chart << "no chart" << false << ""
                              << "count";
    QTest::newRow("chart ignores cells") << chart << "formula O15" << true << ""
                                         << "";
}

void TestWorkbook::compare()
{
    QFETCH(int, kind);
    QFETCH(QString, change);
    QFETCH(bool, pass);
    QFETCH(QString, cell);
    QFETCH(QString, property);

    // The student's book starts equal to the model. A change writes one cell again, and the later
    // write replaces the earlier one.
    WorkbookWriter student = gradedSheet();
    CellStyle head;
    head.bold = true;
    head.fontName = QStringLiteral("宋体");
    head.borderBottom = QStringLiteral("thin");
    CellStyle plain;
    if (change == QLatin1StringView("bold A1")) {
        // A copy of the heading style with just the bold removed, so that the font and the border
        // cannot be the difference found.
        CellStyle notBold = head;
        notBold.bold = false;
        student.setText(1, 1, QStringLiteral("列1"), notBold);
    } else if (change == QLatin1StringView("color O15")) {
        plain.color = QStringLiteral("FF0000");
        // The formula is written again unchanged, since a cell takes its content and style in one
        // call. The cell had no style before, so the colour is the one thing that differs.
        student.setFormula(15, 15, QStringLiteral("=SUM(O2:O14)"), plain);
    } else if (change == QLatin1StringView("size C7")) {
        plain.fontSize = 12;
        // 21 is 7 * 3, the value already there.
        student.setNumber(7, 3, 21, plain);
    } else if (change == QLatin1StringView("border B2")) {
        plain.borderTop = QStringLiteral("thin");
        student.setNumber(2, 2, 4, plain);
    } else if (change == QLatin1StringView("bold P1")) {
        plain.bold = true;
        student.setText(1, 16, QStringLiteral("x"), plain);
    } else if (change == QLatin1StringView("bold A16")) {
        plain.bold = true;
        student.setText(16, 1, QStringLiteral("x"), plain);
    } else if (change == QLatin1StringView("value C3")) {
        // The model has 3 * 3 = 9 in C3.
        student.setNumber(3, 3, 10);
    } else if (change == QLatin1StringView("value P1")) {
        student.setNumber(1, 16, 10);
    } else if (change == QLatin1StringView("formula O15")) {
        // The range ends one row early. Both formulas have the cached value 0, so comparing values
        // would miss this.
        student.setFormula(15, 15, QStringLiteral("=SUM(O2:O13)"));
    } else if (change.startsWith(QLatin1StringView("chart")) ||
               change == QLatin1StringView("no chart")) {
        // gradedSheet() has already added its chart, so these cases start from a new writer and
        // repeat its cells, then add another chart or none.
        student = WorkbookWriter(QStringLiteral("成绩"));
        for (int c = 1; c <= 15; ++c) {
            student.setText(1, c, QStringLiteral("列%1").arg(c), head);
            for (int r = 2; r <= 15; ++r)
                student.setNumber(r, c, r * c);
        }
        student.setFormula(15, 15, QStringLiteral("=SUM(O2:O14)"));
        if (change != QLatin1StringView("no chart")) {
            ChartDefinition wanted;
            wanted.values = {QStringLiteral("C2:C10")}; // other data and place do not matter
            wanted.title = QStringLiteral("销量");
            wanted.row = 3;
            wanted.column = 17;
            if (change == QLatin1StringView("chart type"))
                wanted.type = QStringLiteral("bar/bar/clustered");
            // The trailing blank counts: titles are compared exactly, without trimming.
            if (change == QLatin1StringView("chart title"))
                wanted.title = QStringLiteral("销量 ");
            student.addChart(wanted);
        }
    }
    const Workbook m = written(gradedSheet());
    const Workbook s = written(student);
    QVERIFY(m.isOpen() && s.isOpen());
    const SheetComparison result = compareSheets(SheetTaskKind(kind), m, s);
    QCOMPARE(result.pass, pass);
    QCOMPARE(result.cell, cell);
    QCOMPARE(result.property, property);
    // The flag is set for a missing chart alone, not for a wrong one, so the two can be told apart
    // without looking at the property.
    QCOMPARE(result.noChart, change == QLatin1StringView("no chart"));
    // A failure has to show two different readings, or the student would be told that equal things
    // differ.
    if (!pass)
        QVERIFY(result.modelReading != result.studentReading);
}

void TestWorkbook::taskKinds()
{
    QCOMPARE(sheetTaskKind(QStringLiteral("格式")), SheetTaskKind::Format);
    QCOMPARE(sheetTaskKind(QStringLiteral("内容")), SheetTaskKind::Content);
    QCOMPARE(sheetTaskKind(QStringLiteral("图表")), SheetTaskKind::Chart);
    // The name has to match exactly. A trailing blank gives no kind at all, not a guess.
    QVERIFY(!sheetTaskKind(QStringLiteral("格式 ")).has_value());
}

void TestWorkbook::excelFiles()
{
    const QDir dir(testdata(QStringLiteral("excel")));
    if (!dir.exists())
        QSKIP(
            "../shared/testdata/excel is absent (real Excel files are not part of the repository)");
    // The chart type each family of file names announces.
    const QList<QPair<QString, QString>> families = {
        {QStringLiteral("chart_area"), QStringLiteral("area")},
        {QStringLiteral("chart_bar"), QStringLiteral("bar/bar/")},
        {QStringLiteral("chart_column"), QStringLiteral("bar/col/")},
        {QStringLiteral("chart_doughnut"), QStringLiteral("doughnut")},
        {QStringLiteral("chart_line"), QStringLiteral("line")},
        {QStringLiteral("chart_pie"), QStringLiteral("pie")},
        {QStringLiteral("chart_radar"), QStringLiteral("radar")},
        {QStringLiteral("chart_scatter"), QStringLiteral("scatter")},
        {QStringLiteral("chart_stock"), QStringLiteral("stock")},
    };
    // Counts the charts compared, so that a folder without a matching file fails below and does
    // not pass unnoticed.
    int checked = 0;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files)) {
        const Workbook wb = Workbook::open(info.filePath());
        QVERIFY2(wb.isOpen(), qPrintable(info.fileName() + QLatin1Char(' ') + wb.errorString()));
        QString announced;
        // The file name is the expected value: chart_column05.xlsx, for example, has to give a
        // type that starts with "bar/col/". The groupings vary within a family, so just the start
        // is compared.
        for (const auto& [prefix, type] : families) {
            if (info.fileName().startsWith(prefix))
                announced = type;
        }
        // Files outside the families only have to open.
        if (announced.isEmpty())
            continue;
        // The chart may sit on a later sheet; take the first sheet that has one.
        ChartInfo chart;
        // Opens the book again for each sheet number, counted from 1, and stops at the first chart
        // found.
        for (int sheet = 1; sheet <= wb.sheetNames().size() && chart.type.isEmpty(); ++sheet)
            chart = Workbook::open(info.filePath(), sheet).chart(1);
        if (chart.type.isEmpty()) {
            // A chart on a chart sheet, which is no worksheet.
            ZipPackage zip;
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly) && zip.open(file.readAll()));
            // Charts are read from worksheets, so a book with its chart on a chart sheet cannot be
            // compared. Without such a sheet the empty type goes on to the check below and fails
            // there.
            if (zip.contains(QStringLiteral("xl/chartsheets/sheet1.xml")))
                continue;
        }
        QVERIFY2(chart.type.startsWith(announced),
                 qPrintable(info.fileName() + QStringLiteral(": ") + chart.type));
        ++checked;
    }
    QVERIFY(checked > 0);

    // Readings checked against what Excel shows for these files.
    const Workbook title = Workbook::open(dir.filePath(QStringLiteral("chart_title02.xlsx")));
    QCOMPARE(title.chart(1).title, QStringLiteral("Title!"));
    const Workbook font = Workbook::open(dir.filePath(QStringLiteral("chart_font04.xlsx")));
    // The title is taken from a cell, and the chart's cache holds the text "1".
    QCOMPARE(font.chart(1).title, QStringLiteral("1")); // from a cached cell reference
}

void TestWorkbook::miscFiles()
{
    const QDir dir(testdata(QStringLiteral("misc")));
    if (!dir.exists())
        QSKIP("../shared/testdata/misc is absent (real files from other programs are not part of "
              "the repository)");
    // Read together, as grading reads a hand-in: those that need LibreOffice share its runs.
    const QFileInfoList infos = dir.entryInfoList(QDir::Files);
    // Both lists are filled in the same loop, so a book and its name share an index; the results
    // below are matched to the files by that index.
    QList<QByteArray> books;
    QStringList names;
    for (const QFileInfo& info : infos) {
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        books.append(file.readAll());
        names.append(info.fileName());
    }
    // One result per file is expected, in the order given, also for files that could not be read.
    const QList<Workbook> read = Workbook::fromBytesList(books, names);
    QCOMPARE(read.size(), infos.size());
    for (qsizetype i = 0; i < infos.size(); ++i) {
        const QFileInfo& info = infos[i];
        const Workbook& wb = read[i];
        // A file may open or not, depending on its format and on whether LibreOffice is installed.
        // Either outcome passes: an open book must survive the readings, a failed one must explain
        // itself in Chinese and name the file.
        if (wb.isOpen()) {
            // Every reading works on whatever was read.
            for (int c = 1; c <= 15; ++c) {
                // Covers A1 to O15. The results are dropped, since the point is that no reading
                // crashes on files from other programs.
                for (int r = 1; r <= 15; ++r) {
                    wb.format(r, c);
                    wb.content(r, c);
                }
            }
            continue;
        }
        QVERIFY2(isChinese(wb.errorString()), qPrintable(info.fileName()));
        QVERIFY2(wb.errorString().contains(info.fileName()), qPrintable(wb.errorString()));
    }
    const Workbook strict = Workbook::open(dir.filePath(QStringLiteral("strict_iso_paths.xlsx")));
    QVERIFY2(strict.isOpen(), qPrintable(strict.errorString()));
    QCOMPARE(strict.value(1, 1), QStringLiteral("Item"));
    const Workbook shared =
        Workbook::open(dir.filePath(QStringLiteral("issue_567_absolute_shared.xlsx")));
    // E3 takes its formula from a shared one; the row behind the $ must stay 1 wherever the
    // formula is used.
    QCOMPARE(shared.formula(3, 5), QStringLiteral("=E$1"));
}

void TestWorkbook::seedCorpus()
{
    const QDir dir(qEnvironmentVariable("EXAM_SOURCE_DIR") +
                   QStringLiteral("/tests/data/workbook"));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files);
    // An empty list would let the loop pass without testing anything, for example with a wrong
    // EXAM_SOURCE_DIR.
    QVERIFY(!files.isEmpty());
    for (const QFileInfo& info : files) {
        // The seeds must be workbooks the reader accepts. One refused at the start would lead a
        // fuzzer no further than the first checks.
        const Workbook wb = Workbook::open(info.filePath());
        QVERIFY2(wb.isOpen(), qPrintable(info.fileName() + QLatin1Char(' ') + wb.errorString()));
    }
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
