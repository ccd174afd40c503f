// SPDX-License-Identifier: GPL-3.0-or-later
// The station login as the server limits it: what a student could try with the password of
// the settings file, and the writes the station programs make.
#include "core/database.h"
#include "core/sql.h"
#include "core/text.h"
#include "support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using core::s;

class tst_StationLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void serverRefuses_data();
    void serverRefuses();
    void stationWritesGoThrough();

private:
    int m_sid = 0;
};

namespace {

const QString kExam = s("期中");

void asOwner(const QString& sql)
{
    testdb::useOwnerLogin();
    testdb::exec(sql);
}

// The station logs the student in, as the client does: the server notes the address.
void logIn()
{
    testdb::useStationLogin();
    testdb::exec(QStringLiteral("update mark set loginIP='PC01', logindatetime='2026-12-13 "
                                "09:00' where mID=1"));
}

} // namespace

void tst_StationLogin::initTestCase()
{
    TESTDB_SETUP(true);
    if (testdb::backendName() != u"postgres")
        QSKIP("SQLite has a single login: nothing to limit");
}

void tst_StationLogin::init()
{
    testdb::reset();
    m_sid = testdb::addStudent(s("高一"), s("1班"), 1, s("张三"));
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), kExam},
                          {QStringLiteral("begintest"), s("开始")},
                          {QStringLiteral("nowSheetTask"), s("表格一")},
                          {QStringLiteral("nowgrade"), s("高一")},
                          {QStringLiteral("nowClass"), s("1班")},
                          {QStringLiteral("showAnswer"), QStringLiteral("F")}});
    const core::Params p{{QStringLiteral("sid"), m_sid}, {QStringLiteral("exam"), kExam}};
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, :exam)"), p);
    testdb::exec(QStringLiteral("insert into questions (qName, title, answer, score, ntype) "
                                "values ('一', 'q', 'B', 2, 0)"));
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) values (:exam, 1, "
                                ":sid, 1)"),
                 p);
    testdb::exec(QStringLiteral("insert into sheettask (qName, qtype, Testfilename, "
                                "Rightfilename, Rightfilevalue, score) values "
                                "('表格一', '格式', 'a.xlsx', 'a.xlsx', 'model', 10)"));
}

void tst_StationLogin::serverRefuses_data()
{
    QTest::addColumn<QString>("before"); // run as the owner after the student logged in
    QTest::addColumn<QString>("sql");    // run as the station
    QTest::addColumn<QString>("why");    // part of core::Refused's text; empty: no right

    const QString stored = s("这项成绩已经保存过");
    const QString elsewhere = s("不是在这台计算机上登录的");
    QTest::newRow("read the keys")
        << QString() << QStringLiteral("select answer from questions") << QString();
    QTest::newRow("read a model workbook")
        << QString() << QStringLiteral("select Rightfilevalue from sheettask") << QString();
    QTest::newRow("read the record")
        << QString() << QStringLiteral("select * from scoreaudit") << QString();
    QTest::newRow("write the spreadsheet score")
        << QString() << QStringLiteral("update mark set mExcel=100 where mID=1") << QString();
    QTest::newRow("rewrite a typing score")
        << QStringLiteral("update mark set mEnglist=40 where mID=1")
        << QStringLiteral("update mark set mEnglist=100 where mID=1") << stored;
    QTest::newRow("empty a typing score")
        << QStringLiteral("update mark set mChinese=40 where mID=1")
        << QStringLiteral("update mark set mChinese=null where mID=1") << stored;
    QTest::newRow("score while the exam is closed")
        << QStringLiteral("update classroom set begintest='结束'")
        << QStringLiteral("update mark set mEnglist=100 where mID=1") << s("考试现在没有开放");
    QTest::newRow("answer for a student of another computer")
        << QStringLiteral("update mark set loginAddr='10.9.9.9'")
        << QStringLiteral("update exam set studentAnswer='B' where Eid=1") << elsewhere;
    QTest::newRow("score for a student of another computer")
        << QStringLiteral("update mark set loginAddr='10.9.9.9'")
        << QStringLiteral("update mark set mSystem=10 where mID=1") << elsewhere;
    QTest::newRow("delete the marks")
        << QString() << QStringLiteral("delete from mark") << QString();
    QTest::newRow("delete the record")
        << QString() << QStringLiteral("delete from scoreaudit") << QString();
    QTest::newRow("change the paper")
        << QString() << QStringLiteral("update questions set answer='A'") << QString();
    QTest::newRow("create a table")
        << QString() << QStringLiteral("create table mine (a integer)") << QString();
}

void tst_StationLogin::serverRefuses()
{
    QFETCH(QString, before);
    QFETCH(QString, sql);
    QFETCH(QString, why);
    logIn();
    if (!before.isEmpty())
        asOwner(before);
    testdb::useStationLogin();
    if (sql.startsWith(QStringLiteral("create"))) {
        // PostgreSQL prepares no DDL, so it goes unprepared; the server's code says why.
        QSqlQuery q(core::db::connection());
        QVERIFY(!q.exec(sql));
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("42501"));
        return;
    }
    try {
        if (sql.startsWith(QStringLiteral("select")))
            testdb::select(sql);
        else
            testdb::exec(sql);
        QFAIL("the server let the station do it");
    } catch (const core::Refused& r) {
        QVERIFY2(why.isEmpty() || r.text().contains(why), qPrintable(r.text()));
        QVERIFY2(!why.isEmpty() || r.text().contains(s("没有这项权限")), qPrintable(r.text()));
    }
}

void tst_StationLogin::stationWritesGoThrough()
{
    logIn();
    testdb::exec(QStringLiteral("update mark set mEnglist=80, mChinese=70 where mID=1"));
    testdb::exec(QStringLiteral("update mark set mSystem=9 where mID=1"));
    testdb::exec(
        QStringLiteral("update exam set studentAnswer='B', studentAnswer2='' where Eid=1"));
    // The station reads the paper without keys, and the task without its model.
    const core::Record paper = testdb::select(QStringLiteral("select * from stationpaper")).first();
    QCOMPARE(paper.text(QStringLiteral("studentAnswer")), QStringLiteral("B"));
    QVERIFY(paper.isNull(QStringLiteral("answer")));
    QCOMPARE(testdb::select(QStringLiteral("select qid, Testfilename from sheettask")).size(), 1);
    // A hand-in names its mark row; whose it is, the server fills in.
    testdb::exec(QStringLiteral("insert into sheethandin (token, mID, classroom) values ('t1', 1, "
                                "'lab1')"));
    testdb::exec(QStringLiteral("insert into sheethandinfile (token, filename, filevalue) values "
                                "('t1', 'a.xlsx', :v)"),
                 {{QStringLiteral("v"), QByteArray("PK")}});

    testdb::useOwnerLogin();
    const core::Record mark = testdb::select(QStringLiteral("select * from mark")).first();
    QCOMPARE(mark.text(QStringLiteral("mEnglist")), QStringLiteral("80"));
    QCOMPARE(mark.text(QStringLiteral("mSystem")), QStringLiteral("9"));
    QCOMPARE(mark.text(QStringLiteral("loginAddr")),
             testdb::select(QStringLiteral("select tandrel_client_addr() as a")).first().text(0));
    const core::Record handin = testdb::select(QStringLiteral("select * from sheethandin")).first();
    QCOMPARE(handin.text(QStringLiteral("sid")), QString::number(m_sid));
    QCOMPARE(handin.text(QStringLiteral("ExamName")), kExam);
    QCOMPARE(handin.text(QStringLiteral("qName")), s("表格一"));
    QCOMPARE(testdb::count(QStringLiteral("sheethandinfile")), 1);
}

QTEST_GUILESS_MAIN(tst_StationLogin)
#include "tst_stationlogin.moc"
