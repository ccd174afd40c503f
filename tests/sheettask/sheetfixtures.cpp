// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheetfixtures.h"

#include "net/service.h"
#include "support/testdb.h"

#include <QtGlobal>

namespace sheetfixtures {

core::CellStyle song()
{
    core::CellStyle s;
    s.fontName = QStringLiteral("宋体");
    s.fontSize = 12;
    return s;
}

core::CellStyle arial()
{
    core::CellStyle s;
    s.fontName = QStringLiteral("Arial");
    s.fontSize = 11;
    return s;
}

core::WorkbookWriter scoreSheet()
{
    core::WorkbookWriter book(QStringLiteral("Sheet1"));
    book.setText(1, 1, QStringLiteral("成绩表"), song());
    book.setText(1, 2, QStringLiteral("Score"), arial());
    const char* const subjects[] = {"语文", "数学", "英语"};
    for (int r = 0; r < 3; ++r) {
        book.setText(r + 2, 1, QString::fromUtf8(subjects[r]), song());
        book.setNumber(r + 2, 2, 80 + 5 * r, arial());
    }
    return book;
}

void addChart(core::WorkbookWriter* book, const QString& title, const QString& type, int row)
{
    core::ChartDefinition chart;
    chart.type = type;
    chart.title = title;
    chart.categories = QStringLiteral("A2:A4");
    chart.values = {QStringLiteral("B2:B4")};
    chart.row = row;
    book->addChart(chart);
}

QByteArray bytes(const core::WorkbookWriter& book)
{
    QString error;
    const QByteArray b = book.toBytes(&error);
    if (b.isEmpty())
        qFatal("fixture workbook: %s", qPrintable(error));
    return b;
}

QByteArray boldModel()
{
    core::WorkbookWriter b = scoreSheet();
    core::CellStyle strong = song();
    strong.bold = true;
    b.setText(2, 1, QStringLiteral("语文"), strong);
    return bytes(b);
}

core::SheetTask task(const QString& qtype, const QString& testFileName, const QByteArray& testFile,
                     const QByteArray& rightFile, int score, const QString& qid)
{
    core::SheetTask t;
    t.qid = qid;
    t.qName = QStringLiteral("表格练习");
    t.qtype = qtype;
    t.qtitle = QStringLiteral("题目") + qid;
    t.testFileName = testFileName;
    t.testFile = testFile;
    t.rightFileName = QStringLiteral("答案") + qid + QStringLiteral(".xlsx");
    t.rightFile = rightFile;
    t.score = score;
    return t;
}

QString handIn(const QString& markId, const core::StudentBooks& books, QString token)
{
    if (token.isEmpty())
        token = sheettask::newHandInToken();
    net::Service::instance().configure(testdb::settings(), QStringLiteral("SheetTask"));
    net::call(QStringLiteral("handin"), sheettask::handInRequest(markId, token, books));
    return token;
}

} // namespace sheetfixtures
