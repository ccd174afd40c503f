// SPDX-License-Identifier: GPL-3.0-or-later
// The database behind the service stops or hangs: every station still gets an answer in
// time, and the service works again once the database is back. Stops the shared test server,
// so it runs alone.
#include "httpclient.h"
#include "service/pool.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QJsonObject kAskClassroom{{u"classroom"_s, u"lab1"_s}};
constexpr int kStatementSeconds = 2;
// The service's bound on a reply, and some room for the machine.
constexpr qint64 kAnswerWithinMs = (kStatementSeconds + 2) * 1000 + 2000;

bool pgCtl(const QString& what)
{
    QProcess p;
    p.start(u"sh"_s, {qEnvironmentVariable("EXAM_TEST_PG_CTL"), what});
    return p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestServiceOutage : public QObject
{
    Q_OBJECT

    bool m_stopped = false;
    bool m_paused = false;

    void comesBack() { QVERIFY(servedWithin(testservice::port(), 60000)); }

private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        if (testdb::backendName() != u"postgres")
            QSKIP("a file has no server to stop");
        if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL"))
            QSKIP("no control of the test server (EXAM_TEST_PG_CTL)");
        testdb::addClassroom(u"lab1"_s);
        testservice::Options o = testservice::defaults();
        o.statementSeconds = kStatementSeconds;
        testservice::start(o);
        QCOMPARE(httpPost(testservice::port(), u"classroom"_s, kAskClassroom).status, 200);
    }
    void cleanup()
    {
        // Whatever failed, the shared server runs again for the tests after this one.
        if (m_paused && pgCtl(u"resume"_s))
            m_paused = false;
        if (m_stopped && pgCtl(u"start"_s))
            m_stopped = false;
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void databaseStopped()
    {
        QVERIFY(pgCtl(u"stop"_s));
        m_stopped = true;
        const HttpAnswer a = httpPost(testservice::port(), u"classroom"_s, kAskClassroom);
        QCOMPARE(a.status, 503);
        QCOMPARE(a.body.value(u"error"_s).toString(), u"数据库暂时无法访问，请稍后再试。"_s);
        QVERIFY2(a.ms < kAnswerWithinMs, qPrintable(QString::number(a.ms)));
        QVERIFY(pgCtl(u"start"_s));
        m_stopped = false;
        comesBack();
    }

    // A server whose processes stop answers nothing; the service answers for it, its HTTP side
    // at once, and a station that gives up meanwhile breaks nothing.
    void databaseHangs()
    {
        QVERIFY(pgCtl(u"pause"_s));
        m_paused = true;
        QTcpSocket leaving;
        leaving.connectToHost(QHostAddress::LocalHost, testservice::port());
        QVERIFY(leaving.waitForConnected(5000));
        const QByteArray body = QJsonDocument(kAskClassroom).toJson(QJsonDocument::Compact);
        leaving.write("POST /api/classroom HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(leaving.waitForBytesWritten(1000));

        const HttpAnswer unknown = httpSend(testservice::port(), "POST", u"/api/nothing"_s, "{}");
        QCOMPARE(unknown.status, 404);
        QVERIFY2(unknown.ms < 2000, qPrintable(QString::number(unknown.ms)));
        leaving.abort();

        for (int i = 0; i < 3; ++i) {
            const HttpAnswer a = httpPost(testservice::port(), u"classroom"_s, kAskClassroom);
            QCOMPARE(a.status, 503);
            QVERIFY2(a.ms < kAnswerWithinMs, qPrintable(QString::number(a.ms)));
        }
        QVERIFY(pgCtl(u"resume"_s));
        m_paused = false;
        comesBack();
    }

    // A statement the hung database never answers would hold its worker past every timeout of
    // the server's own: the pool cuts its connection, and the worker is free again while the
    // database still hangs.
    void hungWorkerIsCutLoose()
    {
        service::Pool::Options o;
        o.server = testdb::settings();
        o.server.timeouts.connectSeconds = 2;
        o.workers = 1;
        o.statementSeconds = 1;
        service::Pool pool(o);
        int status = 0;
        const auto ask = [&] {
            status = 0;
            pool.submit({QHostAddress::LocalHost, u"student"_s, u"classroom"_s, kAskClassroom},
                        [&status](const service::Reply& r) { status = r.status; });
        };
        ask();
        QTRY_COMPARE_WITH_TIMEOUT(status, 200, 10000);

        QVERIFY(pgCtl(u"pause"_s));
        m_paused = true;
        ask();
        QTRY_COMPARE(pool.running(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(status, 503, kAnswerWithinMs);
        // The bound and its margin, the watchdog's beat, and one reconnection that meets the
        // same silence.
        QTRY_COMPARE_WITH_TIMEOUT(pool.running(), 0, 15000);
        QVERIFY(pgCtl(u"resume"_s));
        m_paused = false;
        // As a station asks again: the worker heals on its own connection.
        QElapsedTimer since;
        since.start();
        do {
            QTest::qWait(200);
            ask();
            QTRY_VERIFY_WITH_TIMEOUT(status != 0, kAnswerWithinMs);
        } while (status != 200 && since.elapsed() < 30000);
        QCOMPARE(status, 200);
    }
};

QTEST_GUILESS_MAIN(TestServiceOutage)
#include "tst_serviceoutage.moc"
