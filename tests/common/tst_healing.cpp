// The connection survives a server restart and a killed backend; what cannot be repeated
// safely is not repeated.
#include "core/database.h"
#include "core/sql.h"
#include "support/testdb.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using core::Params;

namespace {

const QString kKiller = QStringLiteral("healing-killer");

// A second connection of the test's own, to end the program's backend from outside.
void terminateProgramBackend()
{
    const int pid = testdb::select(QStringLiteral("select pg_backend_pid() as pid"))
                        .first()
                        .value(QStringLiteral("pid"))
                        .toInt();
    {
        const core::Settings s = testdb::settings();
        QSqlDatabase killer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kKiller);
        killer.setHostName(s.dataServer);
        killer.setPort(s.port.toInt());
        killer.setUserName(s.user);
        killer.setDatabaseName(s.database);
        QVERIFY(killer.open());
        QSqlQuery q(killer);
        QVERIFY(q.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
        killer.close();
    }
    QSqlDatabase::removeDatabase(kKiller);
}

bool serverCtl(const char* what)
{
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    return QProcess::execute(QStringLiteral("sh"), {ctl, QString::fromLatin1(what)}) == 0;
}

int students()
{
    return testdb::count(QStringLiteral("students"));
}

} // namespace

class tst_Healing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { testdb::reset(); }
    void cleanupTestCase() { testdb::tearDown(); }

    void readAfterKilledBackend();
    void writeOnceAfterIdleDeath();
    void brokenTransactionLeavesNothing();
    void refusedStatementIsNotRepeated();
    void serverRestart();
};

void tst_Healing::initTestCase()
{
    TESTDB_SETUP(true);
    if (core::db::backend() == core::Backend::SQLite)
        QSKIP("a database file has no connection to lose");
}

void tst_Healing::readAfterKilledBackend()
{
    core::Statement read(QStringLiteral("select count(*) as n from students"));
    QCOMPARE(read.select().first().text(QStringLiteral("n")), QStringLiteral("0"));
    const quint64 before = core::db::generation();
    terminateProgramBackend();
    QCOMPARE(read.select().first().text(QStringLiteral("n")), QStringLiteral("0"));
    QVERIFY(core::db::generation() > before);
    QVERIFY(!core::db::lost());

    // An update to fixed values is repeated like a read.
    testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1, QStringLiteral("甲"));
    core::Statement rename(QStringLiteral("update students set sName=:name where sNo=:no"),
                           core::Repeat::Safe);
    terminateProgramBackend();
    QCOMPARE(
        rename.exec({{QStringLiteral("name"), QStringLiteral("乙")}, {QStringLiteral("no"), 1}}),
        1);
}

void tst_Healing::writeOnceAfterIdleDeath()
{
    core::Statement add(QStringLiteral("insert into students(sGrade, sClass, sNo, sName, Sex) "
                                       "values (:g, :c, :n, :name, :sex)"));
    const Params row = {{QStringLiteral("g"), QStringLiteral("高一")},
                        {QStringLiteral("c"), QStringLiteral("1班")},
                        {QStringLiteral("n"), 7},
                        {QStringLiteral("name"), QStringLiteral("丙")},
                        {QStringLiteral("sex"), QStringLiteral("男")}};
    terminateProgramBackend();
    // Idle long enough that an insert asks the server before it is sent.
    QTest::qWait(2200);
    QCOMPARE(add.exec(row), 1);
    QCOMPARE(students(), 1);

    // Killed while not idle: the insert is not sent a second time on its own; the caller is
    // told, and the next statement works again.
    add.exec(row);
    terminateProgramBackend();
    QVERIFY_THROWS_EXCEPTION(core::ConnectionLost, add.exec(row));
    QCOMPARE(students(), 2);
}

void tst_Healing::brokenTransactionLeavesNothing()
{
    core::Statement add(QStringLiteral("insert into students(sGrade, sClass, sNo, sName, Sex) "
                                       "values ('高一', '1班', :n, '丁', '女')"));
    try {
        core::Transaction t;
        add.exec({{QStringLiteral("n"), 1}});
        add.exec({{QStringLiteral("n"), 2}});
        terminateProgramBackend();
        add.exec({{QStringLiteral("n"), 3}});
        t.commit();
        QFAIL("the transaction went on over a lost connection");
    } catch (const core::ConnectionLost& e) {
        QVERIFY(!e.text().isEmpty());
        QVERIFY(!core::db::inTransaction());
    }
    QCOMPARE(students(), 0);

    // Run again from the start, it goes through.
    core::Transaction t;
    add.exec({{QStringLiteral("n"), 1}});
    t.commit();
    QCOMPARE(students(), 1);
}

void tst_Healing::refusedStatementIsNotRepeated()
{
    const quint64 before = core::db::generation();
    core::Statement bad(QStringLiteral("select nosuchcolumn from students"));
    try {
        bad.select();
        QFAIL("no error");
    } catch (const core::ConnectionLost&) {
        QFAIL("a refused statement taken for a lost connection");
    } catch (const core::SqlError& e) {
        QVERIFY(e.text().contains(QStringLiteral("nosuchcolumn")));
    }
    QCOMPARE(core::db::generation(), before);
    QVERIFY(!core::db::lost());
}

void tst_Healing::serverRestart()
{
    core::Statement read(QStringLiteral("select count(*) as n from students"));
    read.select();
    QVERIFY(serverCtl("stop"));
    try {
        read.select();
        QFAIL("read from a stopped server");
    } catch (const core::ConnectionLost& e) {
        QVERIFY(e.text().startsWith(core::db::lostConnectionText()));
    }
    QVERIFY(core::db::lost());
    // During the outage a statement fails at once instead of waiting out the back-off again.
    QVERIFY_THROWS_EXCEPTION(core::ConnectionLost, read.select());
    QVERIFY(serverCtl("start"));
    QTest::qWait(1100);
    QCOMPARE(read.select().first().text(QStringLiteral("n")), QStringLiteral("0"));
    QVERIFY(!core::db::lost());

    // A server that comes back during the first retries is not noticed by the caller.
    QVERIFY(serverCtl("stop"));
    QProcess later;
    later.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("sleep 1; sh \"%1\" start").arg(qEnvironmentVariable("EXAM_TEST_PG_CTL"))});
    QCOMPARE(read.select().first().text(QStringLiteral("n")), QStringLiteral("0"));
    QVERIFY(later.waitForFinished(60000));
}

QTEST_GUILESS_MAIN(tst_Healing)
#include "tst_healing.moc"
