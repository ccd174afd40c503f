// SPDX-License-Identifier: GPL-3.0-or-later
// examd as the administrator meets it: its settings file, --check, a run ended by a signal.
#include "support/files.h"
#include "support/testdb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the examd binary as a child process and judges it by exit code, standard output and
// standard error. The settings tests write a file derived from the test database's own, pass it
// with --config and check what one finished run reports. The last test instead keeps the process
// running, posts to it over HTTP and then terminates it. A marker password goes into the derived
// settings, so a test can search the output for a leak.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

QString program()
{
    // EXAM_BIN_DIR must name the directory of the built binary; unset, the path shrinks to /examd.
    return qEnvironmentVariable("EXAM_BIN_DIR") + u"/examd"_s;
}

Run examd(const QStringList& args)
{
    QProcess p;
    p.start(program(), args);
    Run r;
    // A run that hangs is killed after 30 seconds. The second wait lets the process really end
    // before its status and output are read.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash or the kill above gives -1, a code no test expects, so it can't pass for a refusal.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick an unused port. The probe closes on return, which releases the
    // number for examd to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestExamd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The test database's [Server] section with a password, and `service` as section [Service].
    QString writeConfig(const QString& service,
                        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(testdb::settingsPath());
        f.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(f.readAll());
        // The pattern includes the line end, so it matches only an empty password. Without that
        // line the marker never gets in, and the searches for it prove nothing.
        text.replace(u"Password=\n"_s, u"Password=pw-not-for-logs\n"_s);
        // An empty `service` still writes the section header, with no keys under it.
        text += u"\n[Service]\n"_s + service + u'\n';
        const QString path = m_dir.filePath(u"examd.ini"_s);
        writeFile(path, text.toUtf8());
        // Set explicitly, so the mode doesn't depend on the umask. Every call reuses the same path
        // and replaces the previous settings.
        QFile::setPermissions(path, mode);
        return path;
    }

private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        testdb::addClassroom(u"lab1"_s);
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void version()
    {
        const Run r = examd({u"--version"_s});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(u"examd "_s));
    }

    void badSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("named");
        QTest::newRow("listen") << u"Listen=somewhere:port"_s << u"Listen"_s;
        // Without brackets the text is itself a valid IPv6 address, so the port can't be told
        // apart.
        QTest::newRow("listen v6 without brackets") << u"Listen=::1:8517"_s << u"Listen"_s;
        QTest::newRow("port") << u"Listen=127.0.0.1:70000"_s << u"Listen"_s;
        QTest::newRow("workers") << u"Workers=0"_s << u"Workers"_s;
        QTest::newRow("not a number") << u"RequestsPerSecond=many"_s << u"RequestsPerSecond"_s;
        QTest::newRow("burst") << u"Burst=-1"_s << u"Burst"_s;
        QTest::newRow("body") << u"MaxBodyBytes=10"_s << u"MaxBodyBytes"_s;
        // Each bound is given, but the hand-in bound of 2048 lies below the general 4096.
        QTest::newRow("hand-in under body")
            << u"MaxHandInBytes=2048\nMaxBodyBytes=4096"_s << u"MaxHandInBytes"_s;
        QTest::newRow("idle") << u"IdleSeconds=0"_s << u"IdleSeconds"_s;
        // The error has to name the missing partner, not the setting that is present.
        QTest::newRow("certificate alone") << u"Certificate=/tmp/x.pem"_s << u"Key"_s;
        QTest::newRow("unreadable certificate")
            << u"Certificate=/nonexistent/c.pem\nKey=/nonexistent/k.pem"_s << u"证书"_s;
    }
    void badSettingsAreRefused()
    {
        QFETCH(QString, service);
        QFETCH(QString, named);
        const Run r = examd({u"--config"_s, writeConfig(service)});
        // Refused settings exit with 2, while a database that can't be reached exits with 1.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        QVERIFY(!r.err.contains(u"pw-not-for-logs"_s));
    }

    void missingFileIsRefused()
    {
        const Run r = examd({u"--config"_s, m_dir.filePath(u"nothing.ini"_s)});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(u"nothing.ini"_s), qPrintable(r.err));
    }

    void checkConnectsToTheDatabase_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << QString() << u"0.0.0.0:8517"_s;
        QTest::newRow("address and port") << u"127.0.0.1:8600"_s << u"127.0.0.1:8600"_s;
        QTest::newRow("port") << u":8600"_s << u"0.0.0.0:8600"_s;
        QTest::newRow("both protocols") << u"[::]:8600"_s << u"[::]:8600"_s;
        // A missing part takes its default: no port gives 8517 here, and ":8600" above gives
        // 0.0.0.0.
        QTest::newRow("v6") << u"[fd00::5]"_s << u"[fd00::5]:8517"_s;
    }
    void checkConnectsToTheDatabase()
    {
        QFETCH(QString, listen);
        QFETCH(QString, shown);
        const QString service = listen.isEmpty() ? QString() : u"Listen="_s + listen;
        const Run r = examd({u"--check"_s, u"--config"_s, writeConfig(service)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"已连接数据库"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"监听: "_s + shown), qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(u"pw-not-for-logs"_s));
        QVERIFY2(!r.err.contains(u"注意"_s), qPrintable(r.err)); // mode 0600: no warning
    }

    void checkFailsWithoutDatabase()
    {
        QString path = writeConfig({});
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        // For SQLite the database is a file, so its name is swapped. Otherwise the name gets a
        // prefix: "Database=exam" becomes "Database=no_such_exam".
        if (testdb::backendName() == u"sqlite")
            text.replace(u"lab.sqlite"_s, u"no-such.sqlite"_s);
        else
            text.replace(u"Database="_s, u"Database=no_such_"_s);
        writeFile(path, text.toUtf8());
        const Run r = examd({u"--check"_s, u"--config"_s, path});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(!(r.out + r.err).contains(u"pw-not-for-logs"_s));
    }

    void warnsOfAFileOthersCanRead()
    {
        const QString path = writeConfig(u"Listen=127.0.0.1:8600"_s,
                                         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const Run r = examd({u"--check"_s, u"--config"_s, path});
        // Loose permissions only bring a warning; the check still succeeds.
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(u"chmod"_s), qPrintable(r.err));
    }

    // It answers at once, logs a refusal without the body, and ends cleanly on SIGTERM.
    void servesAndEndsOnSignal()
    {
#ifndef Q_OS_UNIX
        QSKIP("ended by a signal here");
#endif
        const quint16 port = freePort();
        QProcess p;
        p.start(program(),
                {u"--config"_s, writeConfig(u"Listen=127.0.0.1:%1\nWorkers=2"_s.arg(port))});
        QVERIFY(p.waitForStarted());
        QNetworkAccessManager nam;
        // Keeps a proxy configured on the machine from catching the loopback request.
        nam.setProxy(QNetworkProxy::NoProxy);
        int status = 0;
        QJsonObject body;
        // A started process may not be listening yet. A refused connection leaves no HTTP status,
        // which reads as 0, so the request is repeated until a real answer comes or ten seconds
        // pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QNetworkRequest rq(QUrl(u"http://127.0.0.1:%1/api/nothing"_s.arg(port)));
                rq.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
                QNetworkReply* reply =
                    nam.post(rq, QByteArray("{\"secret\": \"body-not-for-logs\"}"));
                QEventLoop loop;
                connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                body = QJsonDocument::fromJson(reply->readAll()).object();
                reply->deleteLater();
                return status != 0;
            }(),
            10000);
        QCOMPARE(status, 404);
        QVERIFY(!body.value(u"error"_s).toString().isEmpty());
        // On Unix this sends SIGTERM; a process that died of it unhandled would report CrashExit
        // below.
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Proves the refusal was logged at all, which gives the two absence checks below their
        // meaning.
        QVERIFY2(err.contains(u"404"_s), qPrintable(err));
        QVERIFY(!err.contains(u"body-not-for-logs"_s));
        QVERIFY(!err.contains(u"pw-not-for-logs"_s));
    }
};

QTEST_GUILESS_MAIN(TestExamd)
#include "tst_examd.moc"
