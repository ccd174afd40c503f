// SPDX-License-Identifier: GPL-3.0-or-later
// A primary and its synchronous standby: the connection keeps to the server that accepts
// writes, and after the primary's machine dies and the standby is promoted it follows.
#include "core/database.h"
#include "core/sql.h"
#include "core/text.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using core::s;

namespace {

QString pairScript()
{
    return qEnvironmentVariable("EXAM_SOURCE_DIR") + QStringLiteral("/tests/support/pgpair.sh");
}

// Runs one command of the pair script on the folder and waits up to two minutes. True means a
// normal exit with code 0; a script that cannot start, times out or fails gives false. When asked
// for, the trimmed standard output is handed back even if the exit code is not 0.
bool pair(const QString& what, const QString& dir, QString* out = nullptr)
{
    QProcess p;
    // Error output goes straight to the test's own, so messages of the script stay visible and
    // cannot mix with the ports read from standard output.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {pairScript(), what, dir});
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The port setting is left alone because each entry of the list carries its own. Two seconds to
// connect keep the wait for a dead server short.
core::Settings settingsFor(const QString& dataServer)
{
    core::Settings st;
    st.driver = QStringLiteral("postgres");
    st.dataServer = dataServer;
    st.database = QStringLiteral("postgres");
    st.user = QStringLiteral("postgres");
    st.timeouts.connectSeconds = 2;
    return st;
}

// PostgreSQL answers true on a standby and false on a server that accepts writes.
bool inRecovery()
{
    core::Statement q(QStringLiteral("select pg_is_in_recovery() as r"));
    return q.select().first().value(QStringLiteral("r")).toBool();
}

} // namespace

class tst_Standby : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choosesThePrimary_data();
    void choosesThePrimary();
    void hostList_data();
    void hostList();
    void followsThePromotion();

private:
    // The folder of the running pair; empty means there is nothing to stop. The two addresses are
    // host:port and are valid only while that pair runs.
    QString m_dir;
    QString m_primary;
    QString m_standby;
};

// A skip or failure here ends the whole class, hostList included. Setting EXAM_TEST_REQUIRE_PG,
// even to an empty value, turns the skip into a failure, so a run that must cover PostgreSQL
// cannot pass without it.
void tst_Standby::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_HOST")) {
        if (qEnvironmentVariableIsSet("EXAM_TEST_REQUIRE_PG"))
            QFAIL("PostgreSQL is required (EXAM_TEST_REQUIRE_PG) and its test server is missing");
        QSKIP("no PostgreSQL test server");
    }
}

// A fresh pair for each test: the promotion ends the pair it happens to.
void tst_Standby::init()
{
    // hostList only takes strings apart, so its rows are spared the cost of starting two servers.
    if (!QTest::currentTestFunction() || QByteArray(QTest::currentTestFunction()) == "hostList")
        return;
    // The process number keeps parallel runs apart. Within one run the name repeats, so cleanup()
    // has to stop a pair before the next one starts.
    m_dir = QDir::tempPath() +
            QStringLiteral("/tandrel-pair-%1").arg(QCoreApplication::applicationPid());
    QString ports;
    // The script prints the primary's port first, then the standby's, with one blank between.
    QVERIFY(pair(QStringLiteral("start"), m_dir, &ports));
    const QStringList p = ports.split(u' ');
    QCOMPARE(p.size(), 2);
    m_primary = QStringLiteral("127.0.0.1:") + p[0];
    m_standby = QStringLiteral("127.0.0.1:") + p[1];
}

// The connection is closed while its server may still be running, then the pair is stopped.
// Clearing the folder keeps a later hostList row from stopping it a second time.
void tst_Standby::cleanup()
{
    core::db::close();
    if (!m_dir.isEmpty())
        pair(QStringLiteral("stop"), m_dir);
    m_dir.clear();
}

void tst_Standby::choosesThePrimary_data()
{
    QTest::addColumn<bool>("standbyFirst");
    QTest::newRow("standby listed first") << true;
    QTest::newRow("primary listed first") << false;
}

void tst_Standby::choosesThePrimary()
{
    QFETCH(bool, standbyFirst);
    const QString list = standbyFirst ? m_standby + u',' + m_primary : m_primary + u',' + m_standby;
    const core::db::OpenResult opened = core::db::open(settingsFor(list));
    QVERIFY2(opened.ok, qPrintable(opened.error));
    QVERIFY(!inRecovery());
    QCOMPARE(core::db::connectedServer(), m_primary);

    // The standby alone is no server to write to.
    const core::db::OpenResult alone = core::db::open(settingsFor(m_standby + u',' + m_standby));
    // Both entries name the standby, so this is a list of two without a writable server. Opening
    // must fail rather than settle for a connection that can only read.
    QVERIFY(!alone.ok);
}

void tst_Standby::hostList_data()
{
    QTest::addColumn<QString>("dataServer");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("hosts");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<bool>("several");
    QTest::newRow("one") << "db1"
                         << ""
                         << "db1"
                         << "" << false;
    QTest::newRow("one, port setting") << "db1"
                                       << "5433"
                                       << "db1"
                                       << "5433" << false;
    QTest::newRow("two") << "db1, db2"
                         << ""
                         << "db1,db2"
                         << "" << true;
    // A single port applies to every host of the list, so it need not be repeated.
    QTest::newRow("two, port setting") << "db1,db2"
                                       << "5433"
                                       << "db1,db2"
                                       << "5433" << true;
    // Once an entry has its own port, the second list needs one port per host in the same order:
    // db1 keeps 5433 and db2 takes 5434 from the setting.
    QTest::newRow("own ports") << "db1:5433,db2"
                               << "5434"
                               << "db1,db2"
                               << "5433,5434" << true;
    // With no port setting either, the gap is filled with PostgreSQL's usual 5432.
    QTest::newRow("own ports, default") << "db1,db2:5433"
                                        << ""
                                        << "db1,db2"
                                        << "5432,5433" << true;
    // Brackets part an address from its port and are dropped. Without them the colons belong to
    // the address, so ::1 is a host and not a port 1.
    QTest::newRow("ipv6") << "[fe80::1]:5433,::1"
                          << ""
                          << "fe80::1,::1"
                          << "5433,5432" << true;
    // Empty entries vanish before the hosts are counted, so one real name among commas is not
    // several.
    QTest::newRow("empty entries") << ",db1,,"
                                   << ""
                                   << "db1"
                                   << "" << false;
    QTest::newRow("local socket") << ""
                                  << ""
                                  << ""
                                  << "" << false;
}

void tst_Standby::hostList()
{
    QFETCH(QString, dataServer);
    QFETCH(QString, port);
    const core::db::PostgresHosts h = core::db::postgresHosts(dataServer, port);
    QTEST(h.hosts, "hosts");
    QTEST(h.ports, "ports");
    QTEST(h.several, "several");
}

void tst_Standby::followsThePromotion()
{
    const core::db::OpenResult opened = core::db::open(settingsFor(m_primary + u',' + m_standby));
    QVERIFY2(opened.ok, qPrintable(opened.error));
    core::runScript(QStringLiteral("create table answers (n integer);"));
    // Confirmed by the primary only once the standby has it too.
    core::Statement(QStringLiteral("insert into answers values (1)")).exec();

    // The insert has returned by now, so its row must outlive the primary. The old server has to
    // be dead before the standby is promoted, or two servers would accept writes.
    QVERIFY(pair(QStringLiteral("kill"), m_dir));
    QVERIFY(pair(QStringLiteral("promote"), m_dir));

    // The next statement meets the lost connection, and the healing finds the new primary.
    core::Statement count(QStringLiteral("select count(*) as n from answers"));
    // The count of 1 shows that the confirmed row survived. The same statement object runs again
    // below and must then see 2, so the new primary takes writes as well.
    QCOMPARE(count.select().first().value(QStringLiteral("n")).toInt(), 1);
    QCOMPARE(core::db::connectedServer(), m_standby);
    core::Statement(QStringLiteral("insert into answers values (2)")).exec();
    QCOMPARE(count.select().first().value(QStringLiteral("n")).toInt(), 2);
}

QTEST_GUILESS_MAIN(tst_Standby)
#include "tst_standby.moc"
