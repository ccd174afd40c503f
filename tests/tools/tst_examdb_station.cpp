// SPDX-License-Identifier: GPL-3.0-or-later
// examdb's station login, upgrade and record of writes, against the real server.
#include "admin/resets.h"
#include "core/database.h"
#include "core/text.h"
#include "examdbrun.h"
#include "support/testdb.h"

#include <QTest>

using core::s;

namespace {

const QString kExam = s("期中");

ExamdbResult runExamdb(const QStringList& args)
{
    return runExamdbCommand(QStringList{QStringLiteral("--settings"), testdb::settingsPath()} +
                            args);
}

bool postgres()
{
    return testdb::backendName() == u"postgres";
}

// Role statements run as a script: PostgreSQL prepares no DDL.
void ddl(const QString& sql)
{
    testdb::connect();
    core::runScript(sql);
}

// The listing of `check` without the lines that name the login.
QString rightsListing(const QString& out, const QString& login)
{
    QString text = out;
    return text.replace(login, QStringLiteral("LOGIN"));
}

} // namespace

class tst_ExamdbStation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase();

    void grantTwiceGivesTheSameRights();
    void refusesTheOwnerAndUnknownLogins();
    void checkTellsTheLoginKind();
    void upgradeAddsWhatIsMissing();
    void recordOfEachWrite();
    void studentNumberIsUniqueOnlyInAClass();

private:
    QString m_extra; // a second login, made here
    int m_sid = 0;
};

void tst_ExamdbStation::init()
{
    testdb::reset();
    testdb::writeSettings(QStringLiteral("lab1"));
    m_sid = testdb::addStudent(s("高一"), s("1班"), 7, s("张三"));
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowExam"), kExam},
                                                  {QStringLiteral("begintest"), s("开始")},
                                                  {QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")}});
    const core::Params p{{QStringLiteral("sid"), m_sid}, {QStringLiteral("exam"), kExam}};
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, :exam)"), p);
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) values (:exam, 3, "
                                ":sid, 1)"),
                 p);
}

void tst_ExamdbStation::cleanupTestCase()
{
    if (!m_extra.isEmpty()) {
        testdb::useOwnerLogin();
        ddl(QStringLiteral("drop owned by %1").arg(m_extra));
        ddl(QStringLiteral("drop role %1").arg(m_extra));
    }
    testdb::tearDown();
}

void tst_ExamdbStation::grantTwiceGivesTheSameRights()
{
    if (!postgres()) {
        for (const QString& sub : {QStringLiteral("grant"), QStringLiteral("check")}) {
            const ExamdbResult r = runExamdb({QStringLiteral("station-login"), sub, u"pupil"_qs});
            QCOMPARE(r.code, int(examdb::Usage));
            QVERIFY2(r.err.contains(s("只有一个登录")), qPrintable(r.err));
        }
        return;
    }
    // A login the school's admin made, with rights a careless grant gave it.
    const QString station = testdb::stationLoginName();
    m_extra = station + QStringLiteral("_b");
    ddl(QStringLiteral("create role %1 login").arg(m_extra));
    ddl(QStringLiteral("grant select on questions to %1").arg(m_extra));
    ddl(QStringLiteral("grant delete, update on mark to %1").arg(m_extra));

    ExamdbResult r = runExamdb({QStringLiteral("station-login"), QStringLiteral("check"), m_extra});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("有考试机以外的权限")) &&
                 r.out.contains(QStringLiteral("questions: select")) &&
                 r.out.contains(QStringLiteral("mark: delete")),
             qPrintable(r.out));

    r = runExamdb({QStringLiteral("station-login"), QStringLiteral("grant"), m_extra});
    QCOMPARE(r.code, int(examdb::Ok));
    const ExamdbResult once =
        runExamdb({QStringLiteral("station-login"), QStringLiteral("check"), m_extra});
    QCOMPARE(runExamdb({QStringLiteral("station-login"), QStringLiteral("grant"), m_extra}).code,
             int(examdb::Ok));
    const ExamdbResult twice =
        runExamdb({QStringLiteral("station-login"), QStringLiteral("check"), m_extra});
    QCOMPARE(twice.out, once.out);
    QVERIFY2(once.out.contains(s("的权限正是考试机的权限")), qPrintable(once.out));
    for (const QString& line :
         {QStringLiteral("questions\t("),
          QStringLiteral(
              "mark\tselect; update (menglist, mchinese, msystem, loginip, logindatetime)"),
          QStringLiteral(
              "sheettask\tselect (qid, qname, qtype, qtitle, testfilename, testfilevalue, score)")})
        QVERIFY2(once.out.contains(line), qPrintable(once.out));
    // The same rights as the login the test support made with the server's function.
    const ExamdbResult made =
        runExamdb({QStringLiteral("station-login"), QStringLiteral("check"), station});
    QCOMPARE(rightsListing(made.out, station), rightsListing(once.out, m_extra));
}

void tst_ExamdbStation::refusesTheOwnerAndUnknownLogins()
{
    if (!postgres())
        QSKIP("SQLite has a single login");
    const QString owner = testdb::settings().user;
    ExamdbResult r = runExamdb({QStringLiteral("station-login"), QStringLiteral("check"), owner});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("有教师机的全部权限")) && r.out.contains(s("学生机绝不能用")),
             qPrintable(r.out));
    // Granting would take the console's own rights away.
    r = runExamdb({QStringLiteral("station-login"), QStringLiteral("grant"), owner});
    QCOMPARE(r.code, int(examdb::Refused));
    QVERIFY2(r.err.contains(s("未做任何改动")), qPrintable(r.err));
    QCOMPARE(testdb::count(QStringLiteral("questions")), 0);

    r = runExamdb({QStringLiteral("station-login"), QStringLiteral("grant"),
                   QStringLiteral("nobody\"; drop table mark; --")});
    QCOMPARE(r.code, int(examdb::Missing));
    QVERIFY2(r.err.contains(QStringLiteral("createuser")), qPrintable(r.err));
    QCOMPARE(testdb::count(QStringLiteral("mark")), 1);
}

void tst_ExamdbStation::checkTellsTheLoginKind()
{
    ExamdbResult r = runExamdb({QStringLiteral("check")});
    QCOMPARE(r.code, int(examdb::Ok));
    if (!postgres()) {
        QVERIFY2(r.out.contains(s("只有一个登录")), qPrintable(r.out));
        return;
    }
    QVERIFY2(r.out.contains(s("是教师机登录 (表的所有者)")), qPrintable(r.out));
    QVERIFY(r.out.contains(s("学生机绝不能用它")));

    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("Role=teacher"));
    r = runExamdb({QStringLiteral("check")});
    QVERIFY2(!r.out.contains(s("警告")), qPrintable(r.out));

    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("Role=station"));
    r = runExamdb({QStringLiteral("check")});
    QVERIFY2(r.out.contains(s("警告: 这是学生机的设置文件 (Role=station), 却用了表所有者的登录")),
             qPrintable(r.out));

    testdb::useStationLogin();
    r = runExamdb({QStringLiteral("check")});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("是考试机登录")) && !r.out.contains(s("警告")), qPrintable(r.out));
    QVERIFY2(r.out.contains(s("机房行: lab1")), qPrintable(r.out));

    // A station login the teacher has not given every right yet.
    testdb::useOwnerLogin();
    ddl(QStringLiteral("revoke update on exam from %1").arg(testdb::stationLoginName()));
    testdb::useStationLogin();
    r = runExamdb({QStringLiteral("check")});
    QVERIFY2(r.out.contains(s("缺少考试程序需要的权限: exam: update (studentanswer")) &&
                 r.out.contains(QStringLiteral("examdb station-login grant")),
             qPrintable(r.out));
    testdb::useOwnerLogin();
    testdb::select(QStringLiteral("select tandrel_grant_station(:login)"),
                   {{QStringLiteral("login"), testdb::stationLoginName()}});
}

void tst_ExamdbStation::upgradeAddsWhatIsMissing()
{
    // As a database of the version before: no record, no login address.
    ddl(QStringLiteral("drop table scoreaudit"));
    if (postgres())
        ddl(QStringLiteral("alter table mark drop column loginAddr"));
    ExamdbResult r = runExamdb({QStringLiteral("upgrade")});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("新建的表: scoreaudit")), qPrintable(r.out));
    QCOMPARE(r.out.contains(s("mark 新增列 loginAddr")), postgres());
    QCOMPARE(testdb::count(QStringLiteral("mark")), 1);

    r = runExamdb({QStringLiteral("upgrade")});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("表都已存在")), qPrintable(r.out));
    // The record works again.
    testdb::connect();
    testdb::exec(QStringLiteral("update mark set mLiLun=5"));
    QCOMPARE(testdb::count(QStringLiteral("scoreaudit")), 1);
}

void tst_ExamdbStation::recordOfEachWrite()
{
    // The station's writes: the login, an answer, a typing score.
    testdb::useStationLogin();
    testdb::exec(QStringLiteral("update mark set loginIP='PC01', logindatetime='2026-12-13 "
                                "09:00' where sid=:sid"),
                 {{QStringLiteral("sid"), m_sid}});
    testdb::exec(QStringLiteral("update exam set studentAnswer='B' where sID=:sid"),
                 {{QStringLiteral("sid"), m_sid}});
    testdb::exec(QStringLiteral("update mark set mEnglist=80 where sid=:sid"),
                 {{QStringLiteral("sid"), m_sid}});
    // The teacher lets the student type again.
    testdb::useOwnerLogin();
    admin::runReset(admin::resets::english(), {QString::number(m_sid)}, kExam);

    const ExamdbResult r = runExamdb({QStringLiteral("audit"), QStringLiteral("--exam"), kExam,
                                      QStringLiteral("--student"), QStringLiteral("7")});
    QCOMPARE(r.code, int(examdb::Ok));
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("time\tclient\tlogin\tprogram\ttable\tstudent\tcolumn\told\tnew"));
    const QString station = postgres() ? testdb::stationLoginName() : QString();
    const QString owner = postgres() ? testdb::settings().user : QString();
    const QString program = postgres() ? QStringLiteral("tst_examdb_station") : QString();
    const QString student = s("高一 1班 7 张三");
    const QList<QStringList> expected{
        {station, u"mark"_qs, student, u"loginIP"_qs, QString(), u"PC01"_qs},
        {station, u"exam"_qs, student, u"studentAnswer"_qs, QString(), u"B"_qs},
        {station, u"mark"_qs, student, u"mEnglist"_qs, QString(), u"80"_qs},
        {owner, u"mark"_qs, student, u"mEnglist"_qs, u"80"_qs, QString()}};
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(u'\t');
        QCOMPARE(f.size(), 9);
        QVERIFY2(QDateTime::fromString(f.at(0), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
                 qPrintable(f.at(0)));
        QVERIFY(!f.at(1).isEmpty()); // the address the server saw
        QCOMPARE(f.at(3), program);
        QCOMPARE((QStringList{f.at(2), f.at(4), f.at(5), f.at(6), f.at(7), f.at(8)}),
                 expected.at(i));
    }
    // Nothing for an exam without writes.
    QCOMPARE(runExamdb({QStringLiteral("audit"), QStringLiteral("--exam"), s("期末")}).code,
             int(examdb::NoData));
}

void tst_ExamdbStation::studentNumberIsUniqueOnlyInAClass()
{
    const int other = testdb::addStudent(s("高一"), s("2班"), 7, s("李四"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mLiLun) values (:sid, :exam, 1)"),
                 {{QStringLiteral("sid"), other}, {QStringLiteral("exam"), kExam}});
    testdb::exec(QStringLiteral("update mark set mLiLun=60"));

    const QStringList byNumber{QStringLiteral("audit"), QStringLiteral("--exam"), kExam,
                               QStringLiteral("--student"), QStringLiteral("7")};
    ExamdbResult r = runExamdb(byNumber);
    QCOMPARE(r.code, int(examdb::Usage));
    QVERIFY2(r.err.contains(QStringLiteral("--grade")) && r.err.contains(s("张三")) &&
                 r.err.contains(s("李四")),
             qPrintable(r.err));

    r = runExamdb(byNumber + QStringList{QStringLiteral("--grade"), s("高一"),
                                         QStringLiteral("--class"), s("2班")});
    QCOMPARE(r.code, int(examdb::Ok));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).contains(s("高一 2班 7 李四\tmLiLun\t1\t60")), qPrintable(lines.at(1)));

    // Without --student: every student of the exam.
    r = runExamdb({QStringLiteral("audit"), QStringLiteral("--exam"), kExam});
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
}

QTEST_GUILESS_MAIN(tst_ExamdbStation)
#include "tst_examdb_station.moc"
