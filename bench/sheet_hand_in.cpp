// SheetTask's hand-in on PostgreSQL: from the press to the result text, grading 10 tasks
// (4 format, 4 content, 2 chart) on workbooks whose 15x15 graded cells are all filled, and
// storing the records and the score. Once with workbooks saved as Excel saves them (no
// LibreOffice), once with workbooks saved by LibreOffice, where the task's workbooks go
// through one run of LibreOffice, at the hand-in or, as the test does it, before.
#include "core/workbook/convert.h"
#include "core/workbook/writer.h"
#include "formshowjieguo.h"
#include "support/testdb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void fill(const QString& folder)
{
    testdb::addClassroom(kRoom, {{QStringLiteral("nowSheetTask"), QStringLiteral("练习")}});
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("王小明"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, '期末')"),
                 {{QStringLiteral("sid"), sid}});
    const char* const kinds[] = {"格式", "格式", "格式", "格式", "内容",
                                 "内容", "内容", "内容", "图表", "图表"};
    for (int i = 0; i < 10; ++i) {
        const bool chart = i >= 8;
        const QByteArray test = book(i, false);
        const QByteArray model = book(i, chart);
        const QString name = QStringLiteral("表%1.xlsx").arg(i + 1);
        QFile f(QDir(folder).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(i % 2 ? model : test); // half of the tasks done
        testdb::exec(
            QStringLiteral("insert into sheettask (qName, qtype, qtitle, Testfilename, "
                           "Testfilevalue, Rightfilename, Rightfilevalue, score) values ('练习', "
                           ":qtype, '题', :name, :test, :right, :model, 10)"),
            {{QStringLiteral("qtype"), QString::fromUtf8(kinds[i])},
             {QStringLiteral("name"), name},
             {QStringLiteral("test"), test},
             {QStringLiteral("right"), QStringLiteral("答案%1.xlsx").arg(i + 1)},
             {QStringLiteral("model"), model}});
    }
}

double handIn(const QString& folder, int* total, const sheettask::OfficeSaves& prepared = {})
{
    testdb::exec(QStringLiteral("delete from excelanswer"));
    FormShowJieGuo w;
    w.ClassroomKey = kRoom;
    w.MarkId = testdb::select(QStringLiteral("select mID from mark")).value(0).text(0);
    w.StudentId = QStringLiteral("1");
    w.Grade = QStringLiteral("高一");
    w.ClassName = QStringLiteral("1班");
    w.WorkFolder = folder;
    w.prepared = prepared;
    QElapsedTimer t;
    t.start();
    w.FormShow();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!w.scoreStored() || w.Memo->toPlainText().isEmpty())
        std::fprintf(stderr, "sheet-hand-in: not stored\n");
    *total = w.TotalScore;
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "sheet-hand-in: %s\n", qPrintable(why));
        return 1;
    }
    testdb::reset();
    QTemporaryDir folder;
    fill(folder.path());

    // Without LibreOffice at hand, whatever is installed: workbooks that Excel saved.
    const QByteArray office = qgetenv("EXAM_SOFFICE");
    qputenv("EXAM_SOFFICE", "/nonexistent");
    std::vector<double> runs;
    int total = 0;
    for (int i = 0; i < 7; ++i)
        runs.push_back(handIn(folder.path(), &total));
    if (office.isEmpty())
        qunsetenv("EXAM_SOFFICE");
    else
        qputenv("EXAM_SOFFICE", office);
    std::printf("sheet-hand-in.ms: %.1f\n", median(runs));

    if (!core::officeProgram().isEmpty()) {
        // The students' workbooks as LibreOffice saves them.
        const QStringList names = QDir(folder.path()).entryList(QDir::Files);
        QList<QByteArray> books;
        for (const QString& n : names) {
            QFile f(QDir(folder.path()).filePath(n));
            f.open(QIODevice::ReadOnly);
            books.append(f.readAll());
        }
        QList<QByteArray> saved;
        QString error;
        if (!core::convertWorkbooks(books, QStringList(books.size(), QStringLiteral("xlsx")),
                                    QStringLiteral("xlsx"), &saved, &error)) {
            std::fprintf(stderr, "sheet-hand-in: %s\n", qPrintable(error));
        } else {
            for (int i = 0; i < names.size(); ++i) {
                QFile f(QDir(folder.path()).filePath(names[i]));
                f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                f.write(saved[i]);
            }
            std::vector<double> once;
            for (int i = 0; i < 3; ++i)
                once.push_back(handIn(folder.path(), &total));
            std::printf("sheet-hand-in.soffice-once.ms: %.1f\n", median(once));
            // The test runs LibreOffice over the task's workbooks while the student works;
            // the hand-in then grades without it.
            QElapsedTimer t;
            t.start();
            const sheettask::OfficeSaves prepared =
                sheettask::saveInOffice(sheettask::readSheetTasks(kRoom));
            std::printf("sheet-hand-in.soffice-background.ms: %.1f\n", t.nsecsElapsed() / 1e6);
            std::vector<double> ready;
            for (int i = 0; i < 7; ++i)
                ready.push_back(handIn(folder.path(), &total, prepared));
            std::printf("sheet-hand-in.calc-saved.prepared.ms: %.1f\n", median(ready));
        }
    }
    testdb::tearDown();
    return 0;
}
