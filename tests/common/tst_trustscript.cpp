// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL trust script as a second line behind the owner-only login: what any other
// login meets, including one that an earlier version gave the station's rights, and that no
// session's own objects stand in for the exam tables.
#include "core/database.h"
#include "core/schema.h"
#include "core/sql.h"
#include "core/text.h"
#include "support/otherlogin.h"
#include "support/testdb.h"

#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>

using core::s;
using namespace Qt::StringLiterals;

class tst_TrustScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void otherLoginGetsNothing_data();
    void otherLoginGetsNothing();
    void oldStationRightsStillWriteNothing_data();
    void oldStationRightsStillWriteNothing();
    void stationContextIsBelievedOnlyFromTheOwner();
    void functionsKeepTheirPath();
    void sessionObjectsDoNotStandIn();
    void runsAgainOnAnOldDatabase();

private:
    bool m_made = false;
};

namespace {

const QString kExam = s("期中");

void asOwner(const QString& sql)
{
    testdb::connect();
    core::runScript(sql);
}

} // namespace

void tst_TrustScript::initTestCase()
{
    TESTDB_SETUP(true);
    if (testdb::backendName() != u"postgres")
        QSKIP("SQLite has a single login: nothing to limit");
    otherlogin::create();
    m_made = true;
}

void tst_TrustScript::cleanupTestCase()
{
    if (m_made)
        otherlogin::drop();
    testdb::tearDown();
}

void tst_TrustScript::init()
{
    testdb::reset();
    // Each test gives the other login what it needs itself.
    asOwner(QStringLiteral("revoke all on all tables in schema public from %1;\n"
                           "revoke all on schema public from %1")
                .arg(otherlogin::name()));
    const int sid = testdb::addStudent(s("高一"), s("1班"), 1, s("张三"));
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), kExam},
                          {QStringLiteral("begintest"), s("开始")},
                          {QStringLiteral("nowSheetTask"), s("表格一")},
                          {QStringLiteral("showAnswer"), QStringLiteral("F")}});
    const core::Params p{{QStringLiteral("sid"), sid}, {QStringLiteral("exam"), kExam}};
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, :exam)"), p);
    testdb::exec(QStringLiteral("insert into questions (qName, title, answer, score, ntype) "
                                "values ('一', 'q', 'B', 2, 0)"));
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) values (:exam, 1, "
                                ":sid, 1)"),
                 p);
    // Logged in from this computer: the owner and the other login both come from loopback.
    testdb::exec(QStringLiteral("update mark set loginIP='PC01', logindatetime='2026-12-13 "
                                "09:00' where mID=1"));
}

void tst_TrustScript::otherLoginGetsNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("read the keys") << u"select answer from questions"_s;
    QTest::newRow("read every answer") << u"select * from exam"_s;
    QTest::newRow("read the paper") << u"select * from stationpaper"_s;
    QTest::newRow("read the record") << u"select * from scoreaudit"_s;
    QTest::newRow("write a score") << u"update mark set mEnglist=100"_s;
    QTest::newRow("log everyone out") << u"update mark set loginIP=null"_s;
    QTest::newRow("hand in") << u"insert into sheethandin (token, mID, classroom) values ('t', 1, "
                                "'lab1')"_s;
    QTest::newRow("a temporary mark to put first on the path")
        << u"create temp table mark (mID integer)"_s;
    QTest::newRow("a table of its own") << u"create table public.mine (a integer)"_s;
    QTest::newRow("a function of its own")
        << u"create function public.tandrel_exam_open(e text) returns boolean language sql as "
           "'select true'"_s;
}

void tst_TrustScript::otherLoginGetsNothing()
{
    // A login as createuser makes it: the server refuses it everything of the exam.
    QFETCH(QString, sql);
    const QString error = otherlogin::run(sql);
    QVERIFY2(error.startsWith(u"42501"_s), qPrintable(error));
}

void tst_TrustScript::oldStationRightsStillWriteNothing_data()
{
    QTest::addColumn<QString>("before"); // as the owner
    QTest::addColumn<QString>("sql");    // as the login with the old station's rights
    QTest::addColumn<QString>("why");    // part of the server's message

    QTest::newRow("rewrite a typing score")
        << u"update mark set mEnglist=40"_s << u"update mark set mEnglist=100"_s
        << u"tandrel: score already stored"_s;
    QTest::newRow("score while the exam is closed")
        << u"update classroom set begintest='结束'"_s << u"update mark set mEnglist=100"_s
        << u"tandrel: exam not open"_s;
    QTest::newRow("answer for a student of another computer")
        << u"update mark set loginAddr='10.9.9.9'"_s
        << u"update exam set studentAnswer='B' where Eid=1"_s
        << u"tandrel: student not bound to this computer"_s;
    QTest::newRow("a score that passes every check")
        << QString() << u"update mark set mSystem=9"_s << u"scoreaudit"_s;
    QTest::newRow("an answer that passes every check")
        << QString() << u"update exam set studentAnswer='B' where Eid=1"_s << u"scoreaudit"_s;
    QTest::newRow("a hand-in while the exam is closed")
        << u"update classroom set begintest='结束'"_s
        << u"insert into sheethandin (token, mID, classroom) values ('t', 1, 'lab1')"_s
        << u"tandrel: exam not open"_s;
}

void tst_TrustScript::oldStationRightsStillWriteNothing()
{
    // Where `examdb station-login revoke` was never run, the checks still hold, and a write
    // that no record can be kept of does not happen at all.
    QFETCH(QString, before);
    QFETCH(QString, sql);
    QFETCH(QString, why);
    otherlogin::grantOldStationRights();
    if (!before.isEmpty())
        testdb::exec(before);
    const QString error = otherlogin::run(sql);
    QVERIFY2(error.startsWith(u"42501"_s) && error.contains(why), qPrintable(error));
    testdb::connect();
    QCOMPARE(testdb::count(u"scoreaudit where col <> 'loginIP'"_s),
             before.contains(u"mEnglist") ? 1 : 0);
    QCOMPARE(testdb::select(u"select mSystem from mark"_s).first().text(0), QString());
}

void tst_TrustScript::stationContextIsBelievedOnlyFromTheOwner()
{
    const QString own = testdb::select(u"select host(inet_client_addr())"_s).first().text(0);
    QCOMPARE(otherlogin::run(u"set tandrel.station_addr = '10.7.7.7'"_s), QString());
    QSqlQuery q(otherlogin::open());
    QVERIFY(q.exec(u"select public.tandrel_client_addr()"_s) && q.next());
    QCOMPARE(q.value(0).toString(), own);

    core::Transaction tx;
    testdb::select(u"select set_config('tandrel.station_addr', '10.7.7.7', true)"_s);
    QCOMPARE(testdb::select(u"select tandrel_client_addr()"_s).first().text(0), u"10.7.7.7"_s);
}

void tst_TrustScript::functionsKeepTheirPath()
{
    const core::Rows functions = testdb::select(
        u"select p.proname, p.prosecdef, coalesce(array_to_string(p.proconfig, ';'), '') as cfg\n"
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace\n"
        "where n.nspname = 'public' and p.proname like 'tandrel\\_%' order by p.proname"_s);
    QStringList names;
    for (const core::Record& f : functions) {
        names.append(f.text(0));
        QVERIFY2(f.text(2).contains(u"search_path=pg_catalog, public, pg_temp"_s),
                 qPrintable(f.text(0) + u": "_s + f.text(2)));
        QVERIFY2(!f.value(u"prosecdef"_s).toBool(), qPrintable(f.text(0)));
    }
    QVERIFY2(names.size() >= 10, qPrintable(names.join(u", "_s)));
    QVERIFY(!names.contains(u"tandrel_grant_station"_s));
}

void tst_TrustScript::sessionObjectsDoNotStandIn()
{
    // The owner's own session (a superuser may still make temporary tables) with look-alikes
    // first on its path: the checks and the record read and write the real tables.
    core::runScript(
        u"create temp table classroom (classroom text, nowExam text, begintest text);\n"
        "create temp table scoreaudit (aid integer, clientAddr text, login text, app text,\n"
        "  tablename text, recordId integer, sid integer, ExamName text, col text,\n"
        "  oldValue text, newValue text);\n"
        "set search_path = pg_temp, public"_s);
    const auto cleanUp = qScopeGuard([] {
        core::runScript(u"reset search_path;\ndrop table pg_temp.classroom;\n"
                        "drop table pg_temp.scoreaudit"_s);
    });
    testdb::exec(u"update public.mark set mLiLun=5"_s);
    QCOMPARE(testdb::count(u"pg_temp.scoreaudit"_s), 0);
    QCOMPARE(testdb::count(u"public.scoreaudit where col = 'mLiLun'"_s), 1);
}

void tst_TrustScript::runsAgainOnAnOldDatabase()
{
    // As an earlier version left it: the station's grant function, no classroom network, and
    // the temporary tables and public schema open to every login.
    asOwner(u"create or replace function public.tandrel_grant_station(login text) returns void\n"
            "language sql as 'select';\n"
            "alter table classroom drop column network;\n"
            "grant create on schema public to public"_s);
    const QString db = testdb::settings().database;
    asOwner(u"grant temporary on database %1 to public"_s.arg(db));
    core::schema::upgrade();
    core::schema::upgrade();
    QVERIFY(testdb::select(u"select * from pg_proc where proname = 'tandrel_grant_station'"_s)
                .isEmpty());
    QVERIFY(core::db::connection().record(u"classroom"_s).contains(u"network"_s));
    QVERIFY(otherlogin::run(u"create temp table t (a integer)"_s).startsWith(u"42501"_s));
    QVERIFY(otherlogin::run(u"create table public.t (a integer)"_s).startsWith(u"42501"_s));
    // Nothing of the exam was lost.
    QCOMPARE(testdb::count(u"mark where loginIP = 'PC01'"_s), 1);
}

QTEST_GUILESS_MAIN(tst_TrustScript)
#include "tst_trustscript.moc"
