// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/compare.h"
#include "core/workbook/convert.h"
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"
#include "support/files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// A workbook written here and the same workbook saved again by LibreOffice must grade alike:
// students work in LibreOffice on the lab machines, the models are written by the suite.
class tst_LibreOffice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resavedWorkbookGradesAlike_data();
    void resavedWorkbookGradesAlike();

private:
    // The model's bytes, built once in initTestCase() and read by both data rows.
    QByteArray m_original;
};

namespace {

// Builds the model: headings in row 1, names and scores in rows 2 to 4, a sum in B5, an average in
// B6 and a chart from row 8. The three styles differ in font, alignment and borders, so that a
// re-save has many properties to keep.
QByteArray model()
{
    core::WorkbookWriter book(QStringLiteral("成绩"));
    core::CellStyle heading;
    heading.fontName = QStringLiteral("Arial");
    heading.fontSize = 14;
    heading.bold = true;
    heading.color = QStringLiteral("C00000");
    heading.horizontal = QStringLiteral("center");
    heading.vertical = QStringLiteral("center");
    heading.borderBottom = QStringLiteral("double");
    book.setText(1, 1, QStringLiteral("Name"), heading);
    book.setText(1, 2, QStringLiteral("Score"), heading);
    core::CellStyle body;
    body.italic = true;
    body.underline = QStringLiteral("single");
    body.borderLeft = QStringLiteral("thin");
    body.borderRight = QStringLiteral("dashed");
    // Latin text: for a cell of Chinese text LibreOffice writes its Asian font as the
    // cell's font name, so those cells read another name after a re-save.
    const char* names[] = {"Zhang", "Li", "Wang"};
    // The loop index is offset by 2 to land below the heading: r = 0 writes A2 and B2, r = 2
    // writes A4 and B4. The scores are 80, 85.5 and 91.
    for (int r = 0; r < 3; ++r) {
        book.setText(r + 2, 1, QString::fromUtf8(names[r]), body);
        book.setNumber(r + 2, 2, 80 + 5.5 * r);
    }
    core::CellStyle total;
    total.horizontal = QStringLiteral("right");
    total.vertical = QStringLiteral("top");
    book.setFormula(5, 2, QStringLiteral("=SUM(B2:B4)"), total);
    book.setFormula(6, 2, QStringLiteral("=AVERAGE(B2:B4)"));
    core::ChartDefinition chart;
    chart.title = QStringLiteral("成绩图");
    chart.categories = QStringLiteral("A2:A4");
    chart.values = {QStringLiteral("B2:B4")};
    chart.row = 8;
    book.addChart(chart);
    QString error;
    const QByteArray bytes = book.toBytes(&error);
    // QVERIFY cannot be used here, because on failure it returns without a value; qFatal ends the
    // program instead.
    if (bytes.isEmpty())
        qFatal("fixture: %s", qPrintable(error));
    return bytes;
}

} // namespace

void tst_LibreOffice::initTestCase()
{
    // A skip in initTestCase() skips the tests of the whole class.
    if (core::officeProgram().isEmpty())
        QSKIP("LibreOffice (soffice) is not installed here");
    m_original = model();
}

void tst_LibreOffice::resavedWorkbookGradesAlike_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("re-saved as .xlsx") << "xlsx";
    QTest::newRow("through .xls and back") << "xls";
}

void tst_LibreOffice::resavedWorkbookGradesAlike()
{
    QFETCH(QString, via);
    QByteArray resaved;
    QString error;
    if (via == u"xlsx") {
        QVERIFY2(core::convertToXlsx(m_original, QStringLiteral("xlsx"), &resaved, &error),
                 qPrintable(error));
    }
    const core::Workbook original = core::Workbook::fromBytes(m_original);
    // For the .xls row `resaved` is still empty here, so this workbook is replaced below.
    core::Workbook other = core::Workbook::fromBytes(resaved);
    if (via == u"xls") {
        // The old binary format and back: reading the .xls converts it once more.
        QTemporaryDir dir;
        // LibreOffice names its output after the input, so model.xlsx becomes the model.xls opened
        // below.
        const QString input = dir.filePath(QStringLiteral("model.xlsx"));
        QVERIFY(writeFile(input, m_original));
        QProcess office;
        // A profile folder of its own keeps this run apart from a LibreOffice the user has open,
        // which could otherwise take over the request.
        office.start(core::officeProgram(),
                     {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(), input});
        // Allows two minutes in place of Qt's default of 30 seconds. It is also false if the
        // program could not be started.
        QVERIFY(office.waitForFinished(120000));
        // Has to happen inside this block, since `dir` deletes the converted file when it goes out
        // of scope.
        other = core::Workbook::open(dir.filePath(QStringLiteral("model.xls")));
    }
    QVERIFY2(other.isOpen(), qPrintable(other.errorString()));
    // The same pair is graded in the three ways a task can be. On a difference the message gives
    // the cell, the property and both readings, so a failure shows what the re-save changed.
    for (core::SheetTaskKind kind :
         {core::SheetTaskKind::Format, core::SheetTaskKind::Content, core::SheetTaskKind::Chart}) {
        const core::SheetComparison c = core::compareSheets(kind, original, other);
        QVERIFY2(c.pass,
                 qPrintable(QStringLiteral("%1 %2: %3 / %4")
                                .arg(c.cell, c.property, c.modelReading, c.studentReading)));
    }
}

QTEST_GUILESS_MAIN(tst_LibreOffice)
#include "tst_libreoffice.moc"
