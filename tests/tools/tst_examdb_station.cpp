// SPDX-License-Identifier: GPL-3.0-or-later
// examdb against the real server: taking back an earlier version's station login, what
// `check` says of the login in use, upgrade and the record of writes.
#include "admin/resets.h"
#include "core/database.h"
#include "core/stationaudit.h"
#include "core/text.h"
#include "examdbrun.h"
#include "support/files.h"
#include "support/otherlogin.h"
#include "support/testdb.h"

#include <QTest>

using core::s;
using namespace Qt::StringLiterals;

namespace {

const QString kExam = s("期中");

// The default is evaluated at each call, so it follows the settings file in use;
// checkTellsTheLoginKind() passes another file to try another login.
ExamdbResult runExamdb(const QStringList& args, const QString& settings = testdb::settingsPath())
{
    return runExamdbCommand(QStringList{u"--settings"_s, settings} + args);
}

// Where this is false the tests run on SQLite, which has a single login and no grants: tests of
// logins then take a short path or are skipped.
bool postgres()
{
    return testdb::backendName() == u"postgres";
}

// Drops and alters run as a script: PostgreSQL prepares no DDL.
void ddl(const QString& sql)
{
    // A command run before has closed the connection, so it is opened again first.
    testdb::connect();
    core::runScript(sql);
}

} // namespace

// init() gives each test one student, number 7 of 高一 1班, with a mark and one answer row in 期中. The
// tests then change logins, schema or scores, run the command and check its exit code, its text
// and what the database holds.
class tst_ExamdbStation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase();

    void revokeTakesBackWhatAnOldVersionGave();
    void revokeRefusesTheOwnerAndUnknownLogins();
    void checkTellsTheLoginKind();
    void upgradeAddsWhatIsMissing();
    void recordOfEachWrite();
    void studentNumberIsUniqueOnlyInAClass();

private:
    // Set once the second login exists, so that a later test reuses it and cleanupTestCase() drops
    // it. init() does not clear it, as the login outlasts a single test.
    bool m_other = false; // otherlogin made here
    int m_sid = 0;
};

void tst_ExamdbStation::init()
{
    testdb::reset();
    // Written anew for each test: checkTellsTheLoginKind() leaves a file with Role=station behind.
    testdb::writeSettings(u"lab1"_s);
    m_sid = testdb::addStudent(s("高一"), s("1班"), 7, s("张三"));
    testdb::addClassroom(u"lab1"_s, {{u"nowExam"_s, kExam},
                                     {u"begintest"_s, s("开始")},
                                     {u"nowgrade"_s, s("高一")},
                                     {u"nowClass"_s, s("1班")}});
    const core::Params p{{u"sid"_s, m_sid}, {u"exam"_s, kExam}};
    testdb::exec(u"insert into mark (sid, ExamName) values (:sid, :exam)"_s, p);
    testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) values (:exam, 3, :sid, 1)"_s, p);
}

void tst_ExamdbStation::cleanupTestCase()
{
    // A PostgreSQL role belongs to the server, not to one database, so it would outlive the test's
    // tables.
    if (m_other)
        otherlogin::drop();
    testdb::tearDown();
}

// Gives a login the rights of an old station, takes them back with revoke and then tries to read
// and write as that login. On SQLite the command ends with a usage error saying that there is a
// single login.
void tst_ExamdbStation::revokeTakesBackWhatAnOldVersionGave()
{
    const QStringList revoke{u"station-login"_s, u"revoke"_s, otherlogin::name()};
    if (!postgres()) {
        const ExamdbResult r = runExamdb(revoke);
        QCOMPARE(r.code, int(examdb::Usage));
        QVERIFY2(r.err.contains(s("只有一个登录")), qPrintable(r.err));
        return;
    }
    otherlogin::create();
    m_other = true;
    otherlogin::grantOldStationRights();
    // run() gives an empty string on success. Reading must work at this point, or the refusals
    // below would prove nothing about revoke.
    QCOMPARE(otherlogin::run(u"select * from mark"_s), QString());

    // What the old commands did is gone, and they say so.
    for (const QString& sub : {u"grant"_s, u"check"_s}) {
        const ExamdbResult r = runExamdb({u"station-login"_s, sub, otherlogin::name()});
        QCOMPARE(r.code, int(examdb::Usage));
        QVERIFY2(r.err.contains(u"revoke"_s), qPrintable(r.err));
    }
    ExamdbResult r = runExamdb(revoke);
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("全部权限")) && r.out.contains(u"dropuser"_s), qPrintable(r.out));
    // 42501 is PostgreSQL's code for insufficient privilege. A mistyped table or column would give
    // another code, so this tells a refusal from a broken statement.
    for (const QString& sql :
         {u"select * from mark"_s, u"select * from stationpaper"_s, u"select qid from sheettask"_s,
          u"update exam set studentAnswer='B'"_s})
        QVERIFY2(otherlogin::run(sql).startsWith(u"42501"_s), qPrintable(sql));
    // Again: nothing left to take, the same answer.
    const ExamdbResult again = runExamdb(revoke);
    QCOMPARE(again.code, int(examdb::Ok));
    QCOMPARE(again.out, r.out);
}

void tst_ExamdbStation::revokeRefusesTheOwnerAndUnknownLogins()
{
    if (!postgres())
        QSKIP("SQLite has a single login");
    const QString owner = testdb::settings().user;
    // The owner's login is the one the programs work with, so revoke must refuse it and say that
    // nothing was changed.
    ExamdbResult r = runExamdb({u"station-login"_s, u"revoke"_s, owner});
    QCOMPARE(r.code, int(examdb::Refused));
    QVERIFY2(r.err.contains(s("未做任何改动")), qPrintable(r.err));
    QCOMPARE(testdb::count(u"mark"_s), 1);

    // A name with a quote and a statement in it: it has to be looked up as one whole name, which
    // does not exist, and mark must still have its row.
    r = runExamdb({u"station-login"_s, u"revoke"_s, u"nobody\"; drop table mark; --"_s});
    QCOMPARE(r.code, int(examdb::Missing));
    QCOMPARE(testdb::count(u"mark"_s), 1);
    r = runExamdb({u"station-login"_s, u"revoke"_s});
    QCOMPARE(r.code, int(examdb::Usage));
}

void tst_ExamdbStation::checkTellsTheLoginKind()
{
    ExamdbResult r = runExamdb({u"check"_s});
    QCOMPARE(r.code, int(examdb::Ok));
    if (!postgres()) {
        QVERIFY2(r.out.contains(s("只有一个登录")), qPrintable(r.out));
        return;
    }
    QVERIFY2(r.out.contains(s("是表的所有者 (教师机, examdb, examd)")) &&
                 !r.out.contains(s("警告")),
             qPrintable(r.out));

    testdb::writeSettings(u"lab1"_s, u"Role=station"_s);
    r = runExamdb({u"check"_s});
    // The login is still the owner's; the role in the file is what brings the warning.
    QVERIFY2(r.out.contains(s("警告: 这是学生机的设置文件 (Role=station), 却写有表所有者的登录")),
             qPrintable(r.out));

    // A login that is not the owner's: nothing works with it any more, and check says why.
    if (!m_other) {
        otherlogin::create();
        m_other = true;
    }
    const core::Settings own = testdb::settings();
    // Server, port and database are those of the test's own settings and the user is another, so
    // the login is what makes check fail. A separate file leaves the shared settings as they are.
    const QString ini = testdb::settingsPath() + u".other"_s;
    QVERIFY(writeFile(ini, u"[Server]\nDriver=postgres\nDataServer=%1\nPort=%2\nDatabase=%3\n"
                           "User=%4\nPassword=\nclassroom=lab1\n"_s
                               .arg(own.dataServer, own.port, own.database, otherlogin::name())
                               .toUtf8()));
    r = runExamdb({u"check"_s}, ini);
    QCOMPARE(r.code, int(examdb::DatabaseError));
    QVERIFY2(r.out.contains(s("不是表的所有者")) &&
                 r.out.contains(u"station-login revoke "_s + otherlogin::name()),
             qPrintable(r.out));
}

void tst_ExamdbStation::upgradeAddsWhatIsMissing()
{
    // As a database of an earlier version: no record, no classroom network, no login address,
    // and the station's grant function.
    // (SQLite checks its triggers on the drop of a column: the column goes first.)
    ddl(u"alter table classroom drop column network;\ndrop table scoreaudit"_s);
    // On SQLite loginAddr stays in place, so the message about adding it is expected on PostgreSQL
    // alone further down.
    if (postgres())
        ddl(u"alter table mark drop column loginAddr;\n"
            "create function tandrel_grant_station(login text) returns void language sql as "
            "'select'"_s);
    ExamdbResult r = runExamdb({u"upgrade"_s});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("新建的表: scoreaudit")), qPrintable(r.out));
    QVERIFY2(r.out.contains(s("classroom 新增列 network")), qPrintable(r.out));
    QCOMPARE(r.out.contains(s("mark 新增列 loginAddr")), postgres());
    QCOMPARE(testdb::count(u"mark"_s), 1);
    // The added column is NULL in the row that was there before: upgrade makes up no network for
    // it.
    QCOMPARE(testdb::count(u"classroom where network is null"_s), 1);
    if (postgres())
        QCOMPARE(testdb::count(u"pg_proc where proname = 'tandrel_grant_station'"_s), 0);

    r = runExamdb({u"upgrade"_s});
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.out.contains(s("表都已存在")) && !r.out.contains(s("新增列")), qPrintable(r.out));
    // The record works again.
    testdb::connect();
    testdb::exec(u"update mark set mLiLun=5"_s);
    // One student with one changed score makes one record, counted in a table that upgrade has
    // just made.
    QCOMPARE(testdb::count(u"scoreaudit"_s), 1);
}

void tst_ExamdbStation::recordOfEachWrite()
{
    // What the service writes for the station at 192.168.3.7: the login, an answer, a typing
    // score.
    {
        // The station's writes share one transaction while the StationAudit is in force; its
        // address and program name come back as client and program in the records. The block ends
        // before the teacher's reset, which must not be recorded under the station.
        core::Transaction tx;
        core::StationAudit station(u"192.168.3.7"_s, u"student"_s);
        const core::Params p{{u"sid"_s, m_sid}};
        // Two columns change here, but the expected list has a line for loginIP alone:
        // logindatetime is not recorded.
        testdb::exec(u"update mark set loginIP='PC01', logindatetime='2026-12-13 09:00' where "
                     "sid=:sid"_s,
                     p);
        testdb::exec(u"update exam set studentAnswer='B' where sID=:sid"_s, p);
        testdb::exec(u"update mark set mEnglist=80 where sid=:sid"_s, p);
        station.finish();
        tx.commit();
    }
    // The teacher lets the student type again.
    admin::runReset(admin::resets::english(), {QString::number(m_sid)}, kExam);

    const ExamdbResult r = runExamdb({u"audit"_s, u"--exam"_s, kExam, u"--student"_s, u"7"_s});
    QCOMPARE(r.code, int(examdb::Ok));
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(),
             u"time\tclient\tlogin\tprogram\ttable\tstudent\tcolumn\told\tnew"_s);
    // SQLite has no login or application name to record, so these fields are empty there. On
    // PostgreSQL the reset runs inside this test, so the test's own name is recorded as the
    // program.
    const QString owner = postgres() ? testdb::settings().user : QString();
    const QString teacher = postgres() ? u"tst_examdb_station"_s : QString();
    const QString student = s("高一 1班 7 张三");
    const QString station = u"192.168.3.7"_s;
    // The fields after the time, in the order of the heading. An empty old or new field means no
    // value before or after: the answer goes from empty to B, the reset from 80 to empty.
    const QList<QStringList> expected{
        {station, owner, u"student"_s, u"mark"_s, student, u"loginIP"_s, QString(), u"PC01"_s},
        {station, owner, u"student"_s, u"exam"_s, student, u"studentAnswer"_s, QString(), u"B"_s},
        {station, owner, u"student"_s, u"mark"_s, student, u"mEnglist"_s, QString(), u"80"_s},
        {QString(), owner, teacher, u"mark"_s, student, u"mEnglist"_s, u"80"_s, QString()}};
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Empty fields must be kept in this split, or a line without an old or new value would
        // have fewer than nine.
        QStringList f = lines.at(i).split(u'\t');
        QCOMPARE(f.size(), 9);
        QVERIFY2(QDateTime::fromString(f.takeFirst(), u"yyyy-MM-dd HH:mm:ss"_s).isValid(),
                 qPrintable(lines.at(i)));
        // An empty client in the expected row stands for an address not known beforehand. It is
        // checked to be there and to differ from the station's, then cleared so that the rest can
        // be compared whole.
        if (expected.at(i).first().isEmpty()) {
            // The teacher's own write: the address the server saw.
            QVERIFY(!f.first().isEmpty() && f.first() != station);
            f.first().clear();
        }
        QCOMPARE(f, expected.at(i));
    }
    // Nothing for an exam without writes.
    QCOMPARE(runExamdb({u"audit"_s, u"--exam"_s, s("期末")}).code, int(examdb::NoData));
}

void tst_ExamdbStation::studentNumberIsUniqueOnlyInAClass()
{
    // The same number 7 in another class of the grade. The insert below leaves no record: the
    // audit of this student shows the heading and one line, the change from 1 to 60.
    const int other = testdb::addStudent(s("高一"), s("2班"), 7, s("李四"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mLiLun) values (:sid, :exam, 1)"),
                 {{QStringLiteral("sid"), other}, {QStringLiteral("exam"), kExam}});
    testdb::exec(QStringLiteral("update mark set mLiLun=60"));

    const QStringList byNumber{QStringLiteral("audit"), QStringLiteral("--exam"), kExam,
                               QStringLiteral("--student"), QStringLiteral("7")};
    ExamdbResult r = runExamdb(byNumber);
    // Two students match, so the command picks neither; the message names both and points to
    // --grade.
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
    // The heading and one line for each of the two students, as the update above has no where
    // clause and changes both marks.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
}

QTEST_GUILESS_MAIN(tst_ExamdbStation)
#include "tst_examdb_station.moc"
