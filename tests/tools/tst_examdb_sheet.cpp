// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"
#include "core/workbook/writer.h"
#include "examdbrun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Result = ExamdbResult;

// No --settings here, unlike the database tests: the sheet commands work on the files named in the
// arguments.
Result runExamdb(const QStringList& args)
{
    return runExamdbCommand(args);
}

using core::s;

// A small graded sheet: a bold heading, numbers, a formula and a titled column chart.
core::WorkbookWriter scoreSheet()
{
    core::WorkbookWriter book(s("成绩"));
    core::CellStyle heading;
    heading.bold = true;
    heading.fontSize = 14;
    heading.color = QStringLiteral("C00000");
    book.setText(1, 1, s("姓名"), heading);
    book.setText(1, 2, s("成绩"), heading);
    book.setText(2, 1, s("张三"));
    book.setNumber(2, 2, 85.5);
    book.setText(3, 1, s("李四"));
    book.setNumber(3, 2, 90);
    // Written in lower case with spaces; showFormats() expects it back as =SUM(B2:B3).
    book.setFormula(4, 2, QStringLiteral("=sum( B2:B3 )"));
    core::ChartDefinition chart;
    chart.title = s("成绩图");
    chart.categories = QStringLiteral("A2:A3");
    chart.values = {QStringLiteral("B2:B3")};
    chart.row = 6;
    book.addChart(chart);
    return book;
}

} // namespace

// initTestCase() writes scoreSheet() once as the model workbook; the show tests print it, and
// compare() sets a changed copy against it.
class tst_ExamdbSheet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showValues();
    void showFormats();
    void showCharts();
    void compare_data();
    void compare();
    void unreadableFilesAndUsage();

private:
    QTemporaryDir m_dir;
    QString m_model;
    QString save(const core::WorkbookWriter& book, const QString& name);
};

// Writes a workbook into the temporary folder and returns its path; student.xlsx is written again
// for each row of compare(). A failed save ends the program through qFatal(): QVERIFY contains a
// bare return and cannot stand in a function that returns a value.
QString tst_ExamdbSheet::save(const core::WorkbookWriter& book, const QString& name)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!book.save(path, &error))
        qFatal("fixture: %s", qPrintable(error));
    return path;
}

void tst_ExamdbSheet::initTestCase()
{
    m_model = save(scoreSheet(), QStringLiteral("model.xlsx"));
}

void tst_ExamdbSheet::showValues()
{
    const Result r = runExamdb({QStringLiteral("sheet"), QStringLiteral("show"), m_model});
    QCOMPARE(r.code, 0);
    // The formula cell holds no cached value in a file nobody calculated.
    QCOMPARE(r.out, s("姓名\t成绩\n张三\t85.5\n李四\t90\n\t0\n"));
}

void tst_ExamdbSheet::showFormats()
{
    const Result r = runExamdb(
        {QStringLiteral("sheet"), QStringLiteral("show"), QStringLiteral("--formats"), m_model});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // The listing covers A1 to O15, 15 columns of 15 rows, going down each column: a cell is at
    // index (column - 1) * 15 + row - 1. That puts B1 at 15, B4 at 18 and O15 at 224.
    QCOMPARE(lines.size(), 225);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("A1\tsize=14\t")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("A2\tsize=11\t")));
    QVERIFY(lines.at(15).startsWith(QStringLiteral("B1\t")));
    QCOMPARE(lines.at(224).section(u'\t', 0, 0), QStringLiteral("O15"));
    const QStringList a1 = lines.at(0).split(u'\t');
    QCOMPARE(a1.size(), 11);
    // Cuts each value from = to the next space, which leaves the ten keys. A value with a space in
    // it would leave its tail behind, so the values of A1 must have none.
    QCOMPARE(a1.mid(1).join(u' ').remove(QRegularExpression(QStringLiteral("=[^ ]*"))),
             QStringLiteral("size name bold italic underline color border halign valign formula"));
    QVERIFY(a1.contains(QStringLiteral("bold=1")));
    QVERIFY(a1.contains(QStringLiteral("color=C00000")));
    QVERIFY(a1.contains(QStringLiteral("border=none,none,none,none")));
    QVERIFY(lines.at(18).startsWith(QStringLiteral("B4\t")));
    QVERIFY2(lines.at(18).endsWith(QStringLiteral("\tformula==SUM(B2:B3)")),
             qPrintable(lines.at(18)));
}

void tst_ExamdbSheet::showCharts()
{
    const Result r = runExamdb(
        {QStringLiteral("sheet"), QStringLiteral("show"), QStringLiteral("--charts"), m_model});
    QCOMPARE(r.code, 0);
    // The number of charts comes first, then a line for the chart. scoreSheet() sets no type, so
    // bar/col/clustered is what the writer makes by default.
    QCOMPARE(r.out, s("1\ntype=bar/col/clustered\ttitle=成绩图\n"));
}

// change is a keyword that compare() turns into an edit of the student's copy; an empty one leaves
// the copy equal to the model. The texts in both places must agree exactly, as an unmatched
// keyword also changes nothing.
void tst_ExamdbSheet::compare_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same formats") << s("格式") << QString() << "pass\n";
    QTest::newRow("bold in A1") << s("格式") << "unbold A1"
                                << "fail\nA1\tbold\tmodel=1\tstudent=0\n";
    QTest::newRow("colour in O15") << s("格式") << "red O15"
                                   << "fail\nO15\tcolor\tmodel=000000\tstudent=FF0000\n";
    // P is column 16, one past the 15 columns compared, so the red cell does not count; A16 below
    // does the same for rows.
    QTest::newRow("P1 is outside") << s("格式") << "red P1"
                                   << "pass\n";
    QTest::newRow("A16 is outside") << s("内容") << "text A16"
                                    << "pass\n";
    // A plain number, too, is reported under the name formula.
    QTest::newRow("a value") << s("内容") << "text B3"
                             << "fail\nB3\tformula\tmodel=90\tstudent=91\n";
    QTest::newRow("chart title") << s("图表") << "retitle"
                                 << s("fail\nchart\ttitle\tmodel=成绩图\tstudent=分数\n");
    QTest::newRow("no chart") << s("图表") << "no chart"
                              << "fail\nchart\tcount\tmodel=1\tstudent=0\n";
}

void tst_ExamdbSheet::compare()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    core::WorkbookWriter student = scoreSheet();
    core::CellStyle red;
    red.color = QStringLiteral("FF0000");
    // Size and colour of the model's heading without the bold, so that bold is the one difference
    // reported.
    core::CellStyle plain;
    plain.fontSize = 14;
    plain.color = QStringLiteral("C00000");
    if (change == u"unbold A1")
        student.setText(1, 1, s("姓名"), plain);
    else if (change == u"red O15")
        student.setStyle(15, 15, red);
    else if (change == u"red P1")
        student.setStyle(1, 16, red);
    else if (change == u"text A16")
        student.setText(16, 1, QStringLiteral("x"));
    else if (change == u"text B3")
        student.setNumber(3, 2, 91);
    // scoreSheet() has already added its chart, so these two cases start from a new workbook. Its
    // cells differ from the model's and the retitled chart has no categories, but the kind 图表 is
    // expected to report just the title or the count.
    if (change == u"retitle" || change == u"no chart") {
        student = core::WorkbookWriter(s("成绩"));
        for (int r = 1; r <= 3; ++r)
            student.setText(r, 1, QStringLiteral("x"));
        if (change == u"retitle") {
            core::ChartDefinition chart;
            chart.title = s("分数");
            chart.values = {QStringLiteral("B2:B3")};
            student.addChart(chart);
        }
    }
    const QString path = save(student, QStringLiteral("student.xlsx"));
    const Result r = runExamdb({QStringLiteral("sheet"), QStringLiteral("compare"),
                                QStringLiteral("--kind"), kind, m_model, path});
    // The exit code is 0 for pass and fail alike: the verdict is in the output, and the code tells
    // whether the comparison could be made.
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, expected);
}

void tst_ExamdbSheet::unreadableFilesAndUsage()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.xlsx"));
    Result r = runExamdb({QStringLiteral("sheet"), QStringLiteral("show"), missing});
    QCOMPARE(r.code, int(examdb::BadFile));
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(missing)), qPrintable(r.err));
    r = runExamdb({QStringLiteral("sheet"), QStringLiteral("compare"), QStringLiteral("--kind"),
                   s("内容"), m_model, missing});
    QCOMPARE(r.code, int(examdb::BadFile));
    // No verdict is printed when one of the two files cannot be read.
    QCOMPARE(r.out, QString());
    // Both files are readable, so the usage error comes from the kind, which is not one the
    // command knows.
    r = runExamdb({QStringLiteral("sheet"), QStringLiteral("compare"), QStringLiteral("--kind"),
                   QStringLiteral("bold"), m_model, m_model});
    QCOMPARE(r.code, int(examdb::Usage));
    r = runExamdb({QStringLiteral("sheet"), QStringLiteral("show")});
    QCOMPARE(r.code, int(examdb::Usage));
    // No settings file is needed to look at a workbook.
    qputenv("TANDREL_INI", "/nonexistent/tandrel.ini");
    // The variable stays set for the rest of the process. This test is declared last and Qt Test
    // runs the slots in that order, so no other test here is affected.
    QCOMPARE(runExamdb({QStringLiteral("sheet"), QStringLiteral("show"), m_model}).code, 0);
}

QTEST_GUILESS_MAIN(tst_ExamdbSheet)
#include "tst_examdb_sheet.moc"
