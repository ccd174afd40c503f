// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"
#include "core/workbook/workbook.h"
#include "examdb/reports.h"
#include "examdbrun.h"
#include "support/testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using core::s;

namespace {

// Puts --settings with the test's settings file in front, so the command works on the database the
// fixtures write to. The connection is not reopened afterwards; init() does that for the next
// test, so a statement added after a call needs testdb::connect() first.
ExamdbResult runExamdb(const QStringList& args)
{
    return runExamdbCommand(QStringList{QStringLiteral("--settings"), testdb::settingsPath()} +
                            args);
}

// Stores one question of the set 基础 and gives back its qID. answer holds the key for ntype 0, 1
// and 2 ("A", "AB", "T" in analyze()); for ntype 3 the keys of the two blanks stand in a and b.
qint64 addQuestion(int ntype, const QString& answer, const QString& a, const QString& b, int score)
{
    testdb::exec(QStringLiteral("insert into questions (qName, title, A, B, C, D, answer, score, "
                                "ntype) values (:n, :t, :a, :b, '', '', :ans, :sc, :ty)"),
                 {{QStringLiteral("n"), s("基础")},
                  {QStringLiteral("t"), s("题")},
                  {QStringLiteral("a"), a},
                  {QStringLiteral("b"), b},
                  {QStringLiteral("ans"), answer},
                  {QStringLiteral("sc"), score},
                  {QStringLiteral("ty"), ntype}});
    // The highest qID is the row just inserted as long as ids ascend and nothing else writes
    // questions meanwhile.
    return testdb::select(QStringLiteral("select max(qID) as id from questions"))
        .first()
        .value(QStringLiteral("id"))
        .toLongLong();
}

void addAnswer(qint64 sid, qint64 qid, const QString& a1, const QString& a2 = {})
{
    // An empty answer goes in as NULL, not as empty text, so a gap in the papers of analyze() is a
    // blank left unanswered.
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID, studentAnswer, "
                                "studentAnswer2) values (:e, 1, :s, :q, :a1, :a2)"),
                 {{QStringLiteral("e"), s("期中")},
                  {QStringLiteral("s"), sid},
                  {QStringLiteral("q"), qid},
                  {QStringLiteral("a1"), a1.isEmpty() ? QVariant() : QVariant(a1)},
                  {QStringLiteral("a2"), a2.isEmpty() ? QVariant() : QVariant(a2)}});
}

} // namespace

// Each test fills the database by plain SQL, runs export or analyze through runExamdb() and checks
// the exit code, the text or the written workbook. init() resets the database, so no test depends
// on another's rows.
class tst_ExamdbReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init()
    {
        // Connect before the reset: a command run by the previous test has closed the connection.
        testdb::connect();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void exportScores();
    void exportRefusals_data();
    void exportRefusals();
    void analyze();
    void analyzeRefusals_data();
    void analyzeRefusals();
};

void tst_ExamdbReports::exportScores()
{
    // "10" begins with "1": a filter by prefix would put both students in the first file and
    // lastRow() would be 3.
    const int one = testdb::addStudent(s("高一"), s("1"), 1, s("王浩然"));
    const int ten = testdb::addStudent(s("高一"), s("10"), 1, s("张子轩"));
    for (const int sid : {one, ten})
        testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mLiLun) values (:s, :e, 88)"),
                     {{QStringLiteral("s"), sid}, {QStringLiteral("e"), s("期末")}});
    QTemporaryDir dir;
    // The file name has no suffix here; the command adds .xlsx and prints the name it wrote.
    ExamdbResult r =
        runExamdb({QStringLiteral("export"), QStringLiteral("scores"), QStringLiteral("--exam"),
                   s("期末"), QStringLiteral("--grade"), s("高一"), QStringLiteral("--class"),
                   s("1"), dir.filePath(s("一班"))});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains(dir.filePath(s("一班.xlsx"))));
    core::Workbook book = core::Workbook::open(dir.filePath(s("一班.xlsx")));
    QVERIFY2(book.isOpen(), qPrintable(book.errorString()));
    // Row 1 is the heading, so one student makes two rows. Column 2 holds the class and column 8
    // the score stored in mLiLun.
    QCOMPARE(book.lastRow(), 2);
    QCOMPARE(book.value(2, 2), s("1"));
    QCOMPARE(book.value(2, 8), s("88"));

    // Without --class: the whole grade, into a name that already ends in .xlsx.
    r = runExamdb({QStringLiteral("export"), QStringLiteral("scores"), QStringLiteral("--grade"),
                   s("高一"), QStringLiteral("--exam"), s("期末"), dir.filePath(s("全部.xlsx"))});
    QCOMPARE(r.code, 0);
    book = core::Workbook::open(dir.filePath(s("全部.xlsx")));
    QCOMPARE(book.lastRow(), 3);
    QCOMPARE(book.value(3, 2), s("10"));
    // One file for each export: the name that had .xlsx got no second suffix, and nothing else was
    // left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Each row gives what follows "export scores", the exit code and a piece of the error text. The
// rows rely on the one student of 高一 with a mark in 期末 that exportRefusals() stores.
void tst_ExamdbReports::exportRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString file = QDir::temp().filePath(QStringLiteral("examdb-reports-never"));
    QTest::newRow("no data") << QStringList{QStringLiteral("--exam"), s("期末"),
                                            QStringLiteral("--grade"), s("高三"), file}
                             << int(examdb::NoData) << s("没有发现数据");
    // This exam and grade have data, so the command gets as far as writing and fails on the
    // folder, not with NoData.
    QTest::newRow("unwritable") << QStringList{QStringLiteral("--exam"), s("期末"),
                                               QStringLiteral("--grade"), s("高一"),
                                               QStringLiteral("/nonexistent-folder/x")}
                                << int(examdb::BadFile) << s("nonexistent-folder");
    QTest::newRow("no file") << QStringList{QStringLiteral("--exam"), s("期末"),
                                            QStringLiteral("--grade"), s("高一")}
                             << int(examdb::Usage) << s("用法");
    QTest::newRow("no grade") << QStringList{QStringLiteral("--exam"), s("期末"), file}
                              << int(examdb::Usage) << s("用法");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--exam"),
                                                   s("期末"),
                                                   QStringLiteral("--grade"),
                                                   s("高一"),
                                                   QStringLiteral("--sort"),
                                                   s("x"),
                                                   file}
                                    << int(examdb::Usage) << s("--sort");
}

void tst_ExamdbReports::exportRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const int sid = testdb::addStudent(s("高一"), s("1"), 1, s("王浩然"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:s, :e)"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), s("期末")}});
    const ExamdbResult r =
        runExamdb(QStringList{QStringLiteral("export"), QStringLiteral("scores")} + args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The rows pass the name without a suffix; a file written by mistake would carry .xlsx, so
    // that is the name to look for.
    QVERIFY(!QFile::exists(QDir::temp().filePath(QStringLiteral("examdb-reports-never.xlsx"))));
}

// The class of eight worked out by hand in the rules' test, stored.
void tst_ExamdbReports::analyze()
{
    // The ids must ascend in the order of this list, since the expected lines are compared in that
    // order. C++17 evaluates a chain of << from left to right, which makes the first call the
    // first insert.
    QList<qint64> q;
    q << addQuestion(0, s("A"), {}, {}, 1) << addQuestion(0, s("D"), {}, {}, 1)
      << addQuestion(3, {}, s("x"), s("y"), 2) << addQuestion(2, s("T"), {}, {}, 1)
      << addQuestion(1, s("AB"), {}, {}, 2);
    // One row for each student: the choices for q[0] and q[1], the two blanks of q[2] and the
    // answer to q[3]. Nobody answers q[4].
    const char* const paper[][5] = {
        {"A", "D", "x", "y", "T"}, {"A", "B", "x", "y", "F"}, {"A", "C", "x", "y", "F"},
        {"A", "B", "x", "", "F"},  {"B", "B", "x", "", "F"},  {"A", "C", "", "", "F"},
        {"B", "C", "", "", "T"},   {"B", "C", "", "", "T"},
    };
    for (int k = 0; k < 8; ++k) {
        const int sid = testdb::addStudent(s("高一"), s("1"), k + 1, s("学生"));
        addAnswer(sid, q[0], s(paper[k][0]));
        addAnswer(sid, q[1], s(paper[k][1]));
        addAnswer(sid, q[2], s(paper[k][2]), s(paper[k][3]));
        addAnswer(sid, q[3], s(paper[k][4]));
    }
    // Another class answering: no part of the figures.
    const int other = testdb::addStudent(s("高一"), s("10"), 1, s("别班"));
    // Counted in by mistake, this answer would turn the first line into 5 of 9 with a rate of 55.
    addAnswer(other, q[0], s("B"));

    const ExamdbResult r =
        runExamdb({QStringLiteral("analyze"), QStringLiteral("--set"), s("基础"),
                   QStringLiteral("--grade"), s("高一"), QStringLiteral("--class"), s("1")});
    QCOMPARE(r.code, 0);
    const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6");
    // For q[2] right and total count blanks, not students: 5 right x and 3 right y make 8 of 16.
    // Rates are cut, not rounded: 5 of 8 is 62.5 and prints 62, 3 of 8 is 37.5 and prints 37. The
    // last column equals the share right in the first two papers less that in the last two: q[3]
    // has 1 of 2 against 2 of 2, so -0.50; q[1] has 1 of 2 against none, so 0.50.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("qid\tntype\tright\ttotal\trate\tdiscrimination"),
                          line.arg(q[0]).arg(0).arg(5).arg(8).arg(62).arg(s("1.00")),
                          line.arg(q[1]).arg(0).arg(1).arg(8).arg(12).arg(s("0.50")),
                          line.arg(q[2]).arg(3).arg(8).arg(16).arg(50).arg(s("1.00")),
                          line.arg(q[3]).arg(2).arg(3).arg(8).arg(37).arg(s("-0.50")),
                          line.arg(q[4]).arg(1).arg(0).arg(0).arg(QString(), QString())}));

    // A class nobody of which answered: every total 0, no rate, no discrimination.
    const ExamdbResult empty =
        runExamdb({QStringLiteral("analyze"), QStringLiteral("--set"), s("基础"),
                   QStringLiteral("--grade"), s("高二"), QStringLiteral("--class"), s("1")});
    // A set that exists gives exit code 0 and its question lines even without answers; an unknown
    // set gives NoData, as in analyzeRefusals_data().
    QCOMPARE(empty.code, 0);
    QCOMPARE(empty.out.split(u'\n', Qt::SkipEmptyParts).at(1),
             line.arg(q[0]).arg(0).arg(0).arg(0).arg(QString(), QString()));
}

void tst_ExamdbReports::analyzeRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("unknown set") << QStringList{QStringLiteral("--set"),   s("没有"),
                                                QStringLiteral("--grade"), s("高一"),
                                                QStringLiteral("--class"), s("1")}
                                 << int(examdb::NoData);
    QTest::newRow("no class") << QStringList{QStringLiteral("--set"), s("基础"),
                                             QStringLiteral("--grade"), s("高一")}
                              << int(examdb::Usage);
    QTest::newRow("value missing")
        << QStringList{QStringLiteral("--set"), s("基础"), QStringLiteral("--grade"), s("高一"),
                       QStringLiteral("--class")}
        << int(examdb::Usage);
}

void tst_ExamdbReports::analyzeRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    // The set 基础 has to exist, so that the rows naming it fail on their arguments and not for want
    // of questions.
    addQuestion(0, s("A"), {}, {}, 1);
    const ExamdbResult r = runExamdb(QStringList{QStringLiteral("analyze")} + args);
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(r.out.isEmpty());
}

QTEST_MAIN(tst_ExamdbReports)
#include "tst_examdb_reports.moc"
