// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/convert.h"
#include "core/workbook/workbook.h"

#include <QDir>
#include <QTest>

// .xls files for imports: FreeXL reads the values; LibreOffice converts what it cannot.
class tst_XlsValues : public QObject
{
    Q_OBJECT
private slots:
    void rosterReadsTheSameEitherWay();
    void realFilesNeverCrash_data();
    void realFilesNeverCrash();

private:
    // The path is joined to EXAM_SOURCE_DIR with one slash, so that variable must name the source
    // tree. Left unset it reads as empty and the result starts at the filesystem root.
    static QString source(const QString& relative)
    {
        return qEnvironmentVariable("EXAM_SOURCE_DIR") + u'/' + relative;
    }
};

void tst_XlsValues::rosterReadsTheSameEitherWay()
{
    const QString path = source(QStringLiteral("tests/data/workbook/roster.xls"));
    const QStringList expected{
        QString::fromUtf8("级别|班别|学号|姓名|性别"), QString::fromUtf8("高一|1班|1|王浩然|男"),
        QString::fromUtf8("高一|1班|2|李欣怡|女"), QString::fromUtf8("高一|2班|12|张子轩|男")};
    // Rows and columns count from 1. The lambda walks the whole area the book reports, so a reader
    // that reports one blank column too many fails the comparison with a trailing bar, as in
    // "高一|1班|1|王浩然|男|".
    auto rows = [](const core::Workbook& book) {
        QStringList out;
        for (int r = 1; r <= book.lastRow(); ++r) {
            QStringList cells;
            for (int c = 1; c <= book.lastColumn(); ++c)
                cells.append(book.value(r, c));
            out.append(cells.join(u'|'));
        }
        return out;
    };
    // Counts the readers whose rows were really compared, so that a machine with neither ends in a
    // skip and not in an empty pass.
    int readers = 0;
    // Without an office program only FreeXL can answer.
    qputenv("EXAM_SOFFICE", "/nonexistent/soffice");
    const core::Workbook fast = core::Workbook::openValues(path);
    if (fast.isOpen()) {
        QCOMPARE(rows(fast), expected);
        QCOMPARE(fast.sheetName(), QStringLiteral("r"));
        ++readers;
    } else {
        // Neither reader: the message asks for .xlsx.
        QVERIFY2(fast.errorString().contains(QStringLiteral(".xlsx")),
                 qPrintable(fast.errorString()));
    }
    // Has to come before officeProgram() is asked, because the second half needs the real program
    // and not the nonexistent path.
    qunsetenv("EXAM_SOFFICE");
    if (!core::officeProgram().isEmpty()) {
        const core::Workbook converted = core::Workbook::open(path);
        QVERIFY2(converted.isOpen(), qPrintable(converted.errorString()));
        QCOMPARE(rows(converted), expected);
        ++readers;
    }
    if (readers == 0)
        QSKIP("neither FreeXL (libfreexl-dev) nor LibreOffice (soffice) is installed here");
}

void tst_XlsValues::realFilesNeverCrash_data()
{
    QTest::addColumn<QString>("path");
    const QDir misc(source(QStringLiteral("../shared/testdata/misc")));
    const QStringList files = misc.entryList({QStringLiteral("*.xls")}, QDir::Files);
    // entryList() also gives an empty list for a directory that does not exist, so both cases skip
    // here.
    if (files.isEmpty())
        QSKIP("../shared/testdata/misc is not here");
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << misc.filePath(f);
}

void tst_XlsValues::realFilesNeverCrash()
{
    QFETCH(QString, path);
    // FreeXL alone: files it refuses fail at once instead of starting an office program.
    qputenv("EXAM_SOFFICE", "/nonexistent/soffice");
    const core::Workbook book = core::Workbook::openValues(path);
    // Restored before the checks, since a failing QVERIFY returns at once and would leave the
    // variable set for the next file.
    qunsetenv("EXAM_SOFFICE");
    // The values themselves are not compared. A file passes if it opens with sizes of zero or
    // more, or if it is refused with a message.
    if (book.isOpen())
        QVERIFY(book.lastRow() >= 0 && book.lastColumn() >= 0);
    else
        QVERIFY(!book.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(tst_XlsValues)
#include "tst_xlsvalues.moc"
