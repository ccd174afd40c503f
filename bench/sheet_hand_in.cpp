// SPDX-License-Identifier: GPL-3.0-or-later
// SheetTask's hand-in on PostgreSQL with the station login: from the press of "完成交卷" until
// the result's lines are in the result window, with the console's grader running on its own
// thread and connection. The set has 10 tasks (4 format, 4 content, 2 chart) on workbooks whose
// 15x15 graded cells are all filled, saved as Excel saves them.
#include "admin/sheetgrader.h"
#include "core/database.h"
#include "core/workbook/convert.h"
#include "core/workbook/writer.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "gui/taskstrip.h"
#include "support/dialogscript.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "stats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kRoom = QStringLiteral("lab1");

QByteArray book(int variant, bool chart)
{
    core::WorkbookWriter w(QStringLiteral("Sheet1"));
    for (int c = 1; c <= 15; ++c) {
        for (int r = 1; r <= 15; ++r) {
            core::CellStyle s;
            s.fontName = (r + c) % 2 ? QStringLiteral("宋体") : QStringLiteral("Arial");
            s.fontSize = 10 + (r % 3);
            s.bold = (r * c + variant) % 5 == 0;
            s.borderBottom = c % 4 == 0 ? QStringLiteral("thin") : QString();
            s.horizontal = r % 3 == 0 ? QStringLiteral("center") : QString();
            if (r == 15 && c > 1)
                w.setFormula(
                    r, c, QStringLiteral("=SUM(%1%2:%1%3)").arg(QChar(u'A' + c - 1)).arg(1).arg(14),
                    s);
            else if (c == 1)
                w.setText(r, c, QStringLiteral("项目%1").arg(r), s);
            else
                w.setNumber(r, c, r * 10 + c + variant, s);
        }
    }
    if (chart) {
        core::ChartDefinition wanted;
        wanted.title = QStringLiteral("成绩");
        wanted.categories = QStringLiteral("A1:A14");
        wanted.values = {QStringLiteral("B1:B14")};
        wanted.row = 17;
        w.addChart(wanted);
    }
    QString error;
    return w.toBytes(&error);
}

const char* const kKinds[] = {"格式", "格式", "格式", "格式", "内容",
                              "内容", "内容", "内容", "图表", "图表"};

QList<QByteArray> fill(const QString& drive)
{
    testdb::writeSettings(kRoom, QStringLiteral("[Drives]\nd=") + drive);
    testdb::addClassroom(kRoom, {{QStringLiteral("testdisk"), QStringLiteral("d:")},
                                 {QStringLiteral("nowSheetTask"), QStringLiteral("练习")},
                                 {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                                 {QStringLiteral("nowClass"), QStringLiteral("1班")},
                                 {QStringLiteral("nowExam"), QStringLiteral("期末")},
                                 {QStringLiteral("begintest"), QStringLiteral("开始")}});
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("王小明"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, '期末')"),
                 {{QStringLiteral("sid"), sid}});
    QList<QByteArray> work;
    for (int i = 0; i < 10; ++i) {
        const bool chart = i >= 8;
        const QByteArray test = book(i, false);
        const QByteArray model = book(i, chart);
        work.append(i % 2 ? model : test); // half of the tasks done
        testdb::exec(
            QStringLiteral("insert into sheettask (qName, qtype, qtitle, Testfilename, "
                           "Testfilevalue, Rightfilename, Rightfilevalue, score) values ('练习', "
                           ":qtype, '题', :name, :test, :right, :model, 10)"),
            {{QStringLiteral("qtype"), QString::fromUtf8(kKinds[i])},
             {QStringLiteral("name"), QStringLiteral("表%1.xlsx").arg(i + 1)},
             {QStringLiteral("test"), test},
             {QStringLiteral("right"), QStringLiteral("答案%1.xlsx").arg(i + 1)},
             {QStringLiteral("model"), model}});
    }
    return work;
}

// One student: logged in from this computer, starts SheetTask, works, hands in; the time from
// the press to the lines on screen.
double handIn(const QString& drive, const QList<QByteArray>& work, int* total)
{
    testdb::exec(QStringLiteral("delete from excelanswer"));
    testdb::exec(QStringLiteral("update mark set mExcel=null, loginIP='127.0.0.1', "
                                "logindatetime='2026-12-13 09:00'"));
    const QString markId = testdb::select(QStringLiteral("select mID from mark")).value(0).text(0);
    DialogScript boxes;
    sheettask::FormMain w(QStringLiteral("SheetTask ") + QString(14, u' ') + markId);
    w.show();
    const QDir folder(QDir(drive).filePath(QStringLiteral("王小明")));
    for (int i = 0; i < work.size(); ++i) {
        QFile f(folder.filePath(QStringLiteral("表%1.xlsx").arg(i + 1)));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(work[i]);
    }
    boxes.answer(QMessageBox::Yes);
    QElapsedTimer clock;
    double ms = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (ms >= 0 || !w.formShowJieGuo->resultShown())
            return;
        ms = clock.nsecsElapsed() / 1e6;
        *total = w.formShowJieGuo->TotalScore;
        w.formShowJieGuo->reject();
    });
    poll.start(1);
    clock.start();
    w.Strip->BitBtnEndExam->click();
    if (ms < 0 || !w.HandedIn)
        std::fprintf(stderr, "sheet-hand-in: no result shown\n");
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "sheet-hand-in: %s\n", qPrintable(why));
        return 1;
    }
    testdb::reset();
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QTemporaryDir drive;
    const QList<QByteArray> work = fill(drive.path());
    // SheetTask hands in through the exam service, as a station does.
    testservice::start();

    admin::SheetGrader console;
    console.start(testdb::settings());
    std::vector<double> runs;
    int total = 0;
    for (int i = 0; i < 7; ++i)
        runs.push_back(handIn(drive.path(), work, &total));
    std::printf("sheet-hand-in-to-result.ms: %.1f\n", bench::median(runs));

    // The students' workbooks as LibreOffice saves them: the first hand-in has the console
    // read the set's workbooks with LibreOffice, the later ones find the readings stored.
    QList<QByteArray> saved;
    QString error;
    if (!core::officeProgram().isEmpty() &&
        core::convertWorkbooks(work, QStringList(work.size(), QStringLiteral("xlsx")),
                               QStringLiteral("xlsx"), &saved, &error)) {
        std::printf("sheet-hand-in-to-result.calc-saved.first.ms: %.1f\n",
                    handIn(drive.path(), saved, &total));
        std::vector<double> later;
        for (int i = 0; i < 5; ++i)
            later.push_back(handIn(drive.path(), saved, &total));
        std::printf("sheet-hand-in-to-result.calc-saved.ms: %.1f\n", bench::median(later));
    }
    console.stop();
    // The format and content models equal their task workbooks; one chart is drawn.
    if (total != 90)
        std::fprintf(stderr, "sheet-hand-in: total %d, expected 90\n", total);
    testdb::tearDown();
    return 0;
}
