// SPDX-License-Identifier: GPL-3.0-or-later
// The connection survives a server restart and a killed backend; what cannot be repeated
// safely is not repeated.
#include "core/database.h"
#include "core/sql.h"
#include "support/testdb.h"

#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// Stands between the program and the test server, on a thread of its own. Until it is cut it
// passes the bytes both ways; cut, it drops the connections it carried, and takes new ones
// without ever answering, as a server does whose machine is out of reach behind a switch
// that still answers: every connection attempt then waits for its timeout.
class Relay : public QObject
{
public:
    Relay(const QString& host, quint16 port) : m_host(host), m_port(port) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, &Relay::take);
        return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
    }
    void cut()
    {
        m_cut = true;
        for (const QPointer<QTcpSocket>& s : std::as_const(m_carried))
            if (s)
                s->abort();
    }
    std::atomic<int> unanswered{0};

private:
    void take()
    {
        while (QTcpSocket* in = m_server->nextPendingConnection()) {
            if (m_cut) {
                ++unanswered;
                continue; // kept open, never answered
            }
            auto* out = new QTcpSocket(in);
            m_carried << in << out;
            QObject::connect(in, &QTcpSocket::readyRead, out,
                             [in, out] { out->write(in->readAll()); });
            QObject::connect(out, &QTcpSocket::readyRead, in,
                             [in, out] { in->write(out->readAll()); });
            QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::abort);
            QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::abort);
            out->connectToHost(m_host, m_port);
            out->waitForConnected(5000);
            out->write(in->readAll());
        }
    }

    QString m_host;
    quint16 m_port;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_carried;
    bool m_cut = false;
};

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
    void unreachableServerIsTriedOnce();
    void cutLeavesAReusedNumberAlone();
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

// A restarting server refuses at once and is tried a few times; one out of reach lets each
// attempt wait for its timeout, so the first statement of the outage makes one attempt only
// instead of holding the window for several timeouts in a row.
void tst_Healing::unreachableServerIsTriedOnce()
{
    core::Settings s = testdb::settings();
    QThread* const here = QThread::currentThread();
    QThread thread;
    Relay relay(s.dataServer, quint16(s.port.toInt()));
    relay.moveToThread(&thread);
    thread.start();
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &relay, [&relay, here] { relay.moveToThread(here); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        core::db::close();
        testdb::connect();
    });
    quint16 port = 0;
    QMetaObject::invokeMethod(
        &relay, [&] { port = relay.listen(); }, Qt::BlockingQueuedConnection);
    QVERIFY(port != 0);
    s.port = QString::number(port);
    s.timeouts.connectSeconds = 2;
    QVERIFY(core::db::open(s).ok);
    core::Statement read(QStringLiteral("select count(*) as n from students"));
    QCOMPARE(read.select().first().text(QStringLiteral("n")), QStringLiteral("0"));

    QMetaObject::invokeMethod(
        &relay, [&relay] { relay.cut(); }, Qt::BlockingQueuedConnection);
    QVERIFY_THROWS_EXCEPTION(core::ConnectionLost, read.select());
    QVERIFY(core::db::lost());
    QTRY_COMPARE(relay.unanswered.load(), 1);
}

// libpq closes its socket when it meets a lost connection, and the next socket the program
// makes may get the same number at once. A cut that comes then (the service's watchdog, a
// worker that does not end) must end only the watched connection's socket, never that one.
void tst_Healing::cutLeavesAReusedNumberAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("the cut needs a Unix socket");
#else
    core::db::RoundTripWatch watch;
    core::db::setRoundTripWatch(&watch);
    const auto end = qScopeGuard([] {
        core::db::setRoundTripWatch(nullptr);
        core::db::close();
        testdb::connect();
    });
    const int libpqSocket = core::db::socketNumber();
    QVERIFY(libpqSocket >= 0);
    terminateProgramBackend();
    // Straight to the driver, past the healing, which would open a new connection at once.
    QSqlQuery raw(core::db::connection());
    QVERIFY(!raw.exec(QStringLiteral("select 1")));
    QCOMPARE(::fcntl(libpqSocket, F_GETFD), -1); // libpq's number is free

    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    if (pair[0] != libpqSocket) { // the lowest free number, most often libpq's
        QCOMPARE(::dup2(pair[0], libpqSocket), libpqSocket);
        ::close(pair[0]);
    }
    const auto closePair = qScopeGuard([&] {
        ::close(libpqSocket);
        ::close(pair[1]);
    });
    core::db::cut(watch);

    char c = 0;
    QCOMPARE(::send(pair[1], "x", 1, MSG_NOSIGNAL), ssize_t(1));
    QCOMPARE(::recv(libpqSocket, &c, 1, MSG_DONTWAIT), ssize_t(1));
    QCOMPARE(::send(libpqSocket, "y", 1, MSG_NOSIGNAL), ssize_t(1));
    QCOMPARE(::recv(pair[1], &c, 1, MSG_DONTWAIT), ssize_t(1));
    QCOMPARE(c, 'y');
#endif
}

QTEST_GUILESS_MAIN(tst_Healing)
#include "tst_healing.moc"
