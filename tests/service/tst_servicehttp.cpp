// SPDX-License-Identifier: GPL-3.0-or-later
// The service's HTTP side against hostile and clumsy clients: what it answers, what it cuts,
// and that it stays up for the other stations.
#include "httpclient.h"
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QJsonObject kAskClassroom{{u"classroom"_s, u"lab1"_s}};

// The resident memory of this process (the service runs in it), in KiB; 0 where unknown.
qint64 residentKiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : 0;
}

// A raw connection that writes what the test says and reads whatever comes back.
// The classroom row through the station's own client, as configured.
net::Result askClassroom()
{
    net::Result result;
    QEventLoop loop;
    net::Service::instance().post(u"classroom"_s, {}, &loop, [&](const net::Result& r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    return result;
}

struct RawClient
{
    QTcpSocket socket;
    bool connect(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    // Everything the service sent until it closed the connection or `ms` passed.
    QByteArray readUntilClosed(int ms)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < ms) {
            socket.waitForReadyRead(50);
            got += socket.readAll();
        }
        return got + socket.readAll();
    }
};

} // namespace

class TestServiceHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        testdb::addClassroom(u"lab1"_s, {{u"nowExam"_s, u"期末"_s}});
        testservice::start();
    }
    void cleanupTestCase() { testdb::tearDown(); }
    void cleanup() { testservice::setLimits(testservice::defaults()); }

    void settingsNameTheService()
    {
        const core::Settings s = core::Settings::fromFile(testdb::settingsPath());
        QCOMPARE(s.service, testservice::endpoint());
        QCOMPARE(s.classroom, u"lab1"_s); // the rest of the file as it was
        testdb::writeSettings(u"lab1"_s);
        QCOMPARE(core::Settings::fromFile(testdb::settingsPath()).service, testservice::endpoint());
    }

    void answersARequest()
    {
        const HttpAnswer a = httpPost(testservice::port(), u"classroom"_s, kAskClassroom);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body.value(u"classroom"_s).toObject().value(u"nowExam"_s).toString(), u"期末"_s);
    }

    void unknownPathsAndMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("root") << QByteArray("GET") << u"/"_s << 404;
        QTest::newRow("unknown request") << QByteArray("POST") << u"/api/dropTables"_s << 404;
        QTest::newRow("outside api") << QByteArray("POST") << u"/login"_s << 404;
        QTest::newRow("deeper") << QByteArray("POST") << u"/api/login/x"_s << 404;
        QTest::newRow("get") << QByteArray("GET") << u"/api/login"_s << 405;
        QTest::newRow("put") << QByteArray("PUT") << u"/api/answer"_s << 405;
        QTest::newRow("delete") << QByteArray("DELETE") << u"/api/handin/result"_s << 405;
    }
    void unknownPathsAndMethods()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const HttpAnswer a = httpSend(testservice::port(), method, path, "{}");
        QCOMPARE(a.status, status);
        QVERIFY(!a.body.value(u"error"_s).toString().isEmpty());
        QVERIFY2(a.ms < 2000, qPrintable(QString::number(a.ms)));
    }

    void malformedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("classroom=lab1");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"classroom\": \"la");
    }
    void malformedBodies()
    {
        QFETCH(QByteArray, body);
        const HttpAnswer a = httpSend(testservice::port(), "POST", u"/api/classroom"_s, body);
        QCOMPARE(a.status, 400);
        QVERIFY(!a.body.value(u"error"_s).toString().isEmpty());
    }

    // A body over its request's bound is refused whole; one over any bound is cut as it
    // arrives, and the service does not take it into memory.
    void oversizedBodies()
    {
        testservice::Options o = testservice::defaults();
        o.limits.maxBodyBytes = 16 * 1024;
        o.limits.maxHandInBytes = 256 * 1024;
        testservice::setLimits(o);
        QJsonObject big = kAskClassroom;
        big.insert(u"padding"_s, QString(20 * 1024, u'x'));
        QCOMPARE(httpPost(testservice::port(), u"classroom"_s, big).status, 413);
        big.insert(u"padding"_s, QString(200 * 1024, u'x'));
        QVERIFY(httpPost(testservice::port(), u"handin"_s, big).status != 413); // its own bound

        const qint64 before = residentKiB();
        RawClient raw;
        QVERIFY(raw.connect(testservice::port()));
        const qint64 huge = 64 << 20;
        raw.socket.write(
            "POST /api/handin HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            QByteArray::number(huge) + "\r\n\r\n");
        const QByteArray chunk(1 << 20, 'x');
        qint64 sent = 0;
        QElapsedTimer t;
        t.start();
        while (sent < huge && raw.socket.state() == QAbstractSocket::ConnectedState &&
               t.elapsed() < 20000) {
            // Only as fast as the service takes it: this process's own buffer stays small.
            if (raw.socket.bytesToWrite() < chunk.size()) {
                raw.socket.write(chunk);
                sent += chunk.size();
            }
            raw.socket.waitForBytesWritten(100);
        }
        const QByteArray got = raw.readUntilClosed(5000);
        QVERIFY2(got.isEmpty() || got.startsWith("HTTP/1.1 413"), got.left(100).constData());
        QCOMPARE(raw.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(sent < huge, "the service took the whole body");
        if (before > 0)
            QVERIFY2(residentKiB() - before < 16 * 1024,
                     qPrintable(u"grew by %1 KiB"_s.arg(residentKiB() - before)));
        QCOMPARE(httpPost(testservice::port(), u"classroom"_s, kAskClassroom).status, 200);
    }

    // Half a request and then silence: cut after ReadSeconds, while others are served.
    void slowClientIsCut()
    {
        testservice::Options o = testservice::defaults();
        o.traffic.readSeconds = 1;
        testservice::setLimits(o);
        RawClient slow;
        QVERIFY(slow.connect(testservice::port()));
        slow.socket.write(
            "POST /api/classroom HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"cla");
        QVERIFY(slow.socket.waitForBytesWritten(1000));
        QElapsedTimer t;
        t.start();
        QCOMPARE(httpPost(testservice::port(), u"classroom"_s, kAskClassroom).status, 200);
        slow.readUntilClosed(5000);
        QCOMPARE(slow.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(t.elapsed() >= 500 && t.elapsed() < 4000,
                 qPrintable(QString::number(t.elapsed())));

        // A connection that never sends a byte goes the same way.
        RawClient silent;
        QVERIFY(silent.connect(testservice::port()));
        silent.readUntilClosed(5000);
        QCOMPARE(silent.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void idleConnectionIsClosed()
    {
        testservice::Options o = testservice::defaults();
        o.traffic.idleSeconds = 1;
        testservice::setLimits(o);
        RawClient c;
        QVERIFY(c.connect(testservice::port()));
        const QByteArray body = QJsonDocument(kAskClassroom).toJson(QJsonDocument::Compact);
        c.socket.write("POST /api/classroom HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const QByteArray got = c.readUntilClosed(5000);
        QVERIFY2(got.startsWith("HTTP/1.1 200"), got.left(100).constData());
        QCOMPARE(c.socket.state(), QAbstractSocket::UnconnectedState);
    }

    // One address floods: it gets 429 with Retry-After, and the service still answers.
    void floodGetsTooManyRequests()
    {
        testservice::Options o = testservice::defaults();
        o.traffic.requestsPerSecond = 5;
        o.traffic.burst = 5;
        testservice::setLimits(o);
        int ok = 0;
        int refused = 0;
        QByteArray retryAfter;
        for (int i = 0; i < 20; ++i) {
            const HttpAnswer a = httpPost(testservice::port(), u"classroom"_s, kAskClassroom);
            if (a.status == 200)
                ++ok;
            if (a.status == 429) {
                ++refused;
                retryAfter = a.retryAfter;
                QVERIFY(!a.body.value(u"error"_s).toString().isEmpty());
            }
        }
        QVERIFY2(ok >= 5 && ok < 10, qPrintable(QString::number(ok)));
        QCOMPARE(ok + refused, 20);
        QVERIFY(retryAfter.toInt() >= 1);
        // The station's client reads it as "busy, try again later".
        const net::Result r = net::Service::interpret(429, "{}", retryAfter, false);
        QCOMPARE(r.kind, net::Result::Kind::Busy);
        QVERIFY(servedWithin(testservice::port(), 5000));
    }

    // Answers sent together count as many requests: no more stored per second than one by one.
    void answersAtOnceCountAsMany()
    {
        testdb::addOpenLab(u"lab2"_s);
        const int sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"甲"_s);
        testdb::addMarkHere(sid);
        testdb::exec(u"insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
                     u"values ('T', '题', '甲', '乙', '丙', '丁', 'B', 2, 0)"_s);
        testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) "
                     u"select 'exam', 1, :s, max(qID) from questions"_s,
                     {{u"s"_s, sid}});
        const int eid = testdb::select(u"select Eid from exam where sID=:s"_s, {{u"s"_s, sid}})
                            .first()
                            .text(0)
                            .toInt();
        testservice::Options o = testservice::defaults();
        o.traffic.requestsPerSecond = 100;
        o.traffic.burst = 100;
        testservice::setLimits(o);
        QTest::qWait(1100); // the bucket full again, whatever the tests before took
        QJsonArray pieces;
        for (int i = 0; i < 150; ++i) // one and a half seconds' worth
            pieces.append(QJsonObject{
                {u"eid"_s, eid}, {u"fillIn"_s, false}, {u"values"_s, QJsonArray{u"A"_s}}});
        const QJsonObject many{
            {u"classroom"_s, u"lab2"_s}, {u"sid"_s, sid}, {u"answers"_s, pieces}};
        QCOMPARE(httpPost(testservice::port(), u"answers"_s, many).status, 200);
        const HttpAnswer next = httpPost(testservice::port(), u"classroom"_s, kAskClassroom);
        QCOMPARE(next.status, 429);
    }

    // Stations that give up before their reply: nothing breaks, the replies are dropped.
    void clientsThatLeaveEarly()
    {
        const QByteArray body = QJsonDocument(kAskClassroom).toJson(QJsonDocument::Compact);
        for (int i = 0; i < 30; ++i) {
            RawClient c;
            QVERIFY(c.connect(testservice::port()));
            c.socket.write("POST /api/classroom HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\n\r\n" + body);
            c.socket.waitForBytesWritten(1000);
            if (i % 2)
                c.socket.abort();
            else
                c.socket.disconnectFromHost();
        }
        // Their requests still count against the address until the pool has run them.
        QVERIFY(servedWithin(testservice::port(), 10000));
    }

    // After a failover the first service's machine is gone and answers nothing. Once a try has
    // timed out there, a station does not wait for it again while another service of its list
    // is not known to be silent too, even one that refuses the connection for now; a service
    // that is alone (the station's own cable out) is always tried.
    void silentServiceIsPassedOver_data()
    {
        QTest::addColumn<bool>("besideARefusedOne");
        QTest::addColumn<bool>("secondWaits");
        QTest::newRow("beside a refused one") << true << false;
        QTest::newRow("alone") << false << true;
    }
    void silentServiceIsPassedOver()
    {
        QFETCH(bool, besideARefusedOne);
        QFETCH(bool, secondWaits);
        constexpr int kTimeoutMs = 1500;
        QTcpServer silent; // takes the connection, never a byte
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const quint16 refusing = gone.serverPort();
        gone.close();
        core::Settings s = testdb::settings();
        s.service = u"127.0.0.1:%1"_s.arg(silent.serverPort());
        if (besideARefusedOne)
            s.service = u"127.0.0.1:%1,"_s.arg(refusing) + s.service;
        net::Service::instance().configure(s, u"student"_s);
        net::Service::instance().setTimeoutMs(kTimeoutMs);
        const auto ask = [] {
            QElapsedTimer took;
            took.start();
            const net::Result result = askClassroom();
            return std::make_pair(result.kind, took.elapsed());
        };
        // Waiting for the silent one takes its timeout (which a coarse timer ends a little
        // early); passing it over takes a refusal's moment.
        const auto [first, firstMs] = ask();
        QCOMPARE(first, net::Result::Kind::Unreachable);
        QCOMPARE_GT(firstMs, kTimeoutMs / 2);
        const auto [second, secondMs] = ask();
        QCOMPARE(second, net::Result::Kind::Unreachable);
        if (secondWaits)
            QCOMPARE_GT(secondMs, kTimeoutMs / 2);
        else
            QCOMPARE_LT(secondMs, kTimeoutMs / 2);
        net::Service::instance().setTimeoutMs(10000);
    }

    // HTTPS with a certificate made here: a station that pins it is served, one that pins
    // another certificate or speaks plain HTTP is not.
    void tlsWithPinnedCertificate()
    {
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"cert.pem"_s), key = dir.filePath(u"key.pem"_s);
        QProcess make;
        make.start(openssl,
                   {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s,
                    u"/CN=examd"_s, u"-days"_s, u"2"_s, u"-keyout"_s, key, u"-out"_s, cert});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QFile pem(cert);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(pem.readAll(), QSsl::Pem);
        const QString pin =
            QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':'));

        testservice::Options o = testservice::defaults();
        o.certificate = cert;
        o.key = key;
        testservice::start(o);
        const auto ask = [](const QString& pinned) {
            core::Settings s = testdb::settings();
            s.service = testservice::endpoint();
            s.serviceCertificateSha256 = pinned;
            net::Service::instance().configure(s, u"student"_s);
            net::Service::instance().setTimeoutMs(5000);
            return askClassroom();
        };
        // The wrong pin first: the client keeps a connection it once trusted.
        const net::Result other = ask(QString(64, u'a'));
        QCOMPARE(other.kind, net::Result::Kind::Unreachable);
        const net::Result pinned = ask(pin.toUpper());
        QVERIFY2(pinned.ok(), qPrintable(pinned.text));
        QCOMPARE(pinned.body.value(u"classroom"_s).toObject().value(u"nowExam"_s).toString(),
                 u"期末"_s);
        QCOMPARE(httpPost(testservice::port(), u"classroom"_s, kAskClassroom, 5000).status, 0);
        // Back to plain HTTP for the rest.
        testservice::start();
        QCOMPARE(ask({}).kind, net::Result::Kind::Ok);
    }
};

QTEST_GUILESS_MAIN(TestServiceHttp)
#include "tst_servicehttp.moc"
