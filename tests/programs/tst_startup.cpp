// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationlink.h"
#include "support/files.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Each program, run for real, against a database it cannot reach.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    // Window classes of this run only.
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }
    void connectionFailureEndsTheProgram_data();
    void connectionFailureEndsTheProgram();

private:
    QTemporaryDir m_runtime;
};

void tst_Startup::connectionFailureEndsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restoresClient");

    const QString console = QString::fromUtf8("无法连接远程数据库!    ");
    const QString station = QString::fromUtf8("无法连接远程数据库!   请找老师处理 ");
    const QString missingFile = QStringLiteral(
        "[Server]\nDriver=sqlite\nDatabase=/nonexistent/lab.sqlite\nclassroom=lab1\n");
    // Port 1 on loopback: refused at once.
    const QString noServer = QStringLiteral(
        "[Server]\nDriver=postgres\nDataServer=127.0.0.1\nPort=1\nPassword=pw\nclassroom=lab1\n");
    const QString noSqlServer =
        QStringLiteral("[Server]\nDataServer=127.0.0.1\nPort=1\nPassword=pw;}x\nclassroom=lab1\n");
    const QStringList markId{QStringLiteral("              123")};
    struct Program
    {
        const char* name;
        QStringList args;
        QString message;
        bool restoresClient; // an operation test that ends brings the client back
    } programs[] = {{"invigilator", {}, console, false},
                    {"student", {}, station, false},
                    {"FileTask", markId, station, true},
                    {"SheetTask", markId, station, true}};
    for (const Program& p : programs) {
        QTest::addRow("%s, no database file", p.name)
            << QString::fromLatin1(p.name) << p.args << missingFile << p.message
            << p.restoresClient;
        QTest::addRow("%s, no server", p.name)
            << QString::fromLatin1(p.name) << p.args << noServer << p.message << p.restoresClient;
        QTest::addRow("%s, no SQL Server", p.name) << QString::fromLatin1(p.name) << p.args
                                                   << noSqlServer << p.message << p.restoresClient;
    }
}

void tst_Startup::connectionFailureEndsTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, settings);
    QFETCH(QString, message);
    QFETCH(bool, restoresClient);

    // Stands for the client, minimised while an operation test runs. (A client present
    // would turn the start of `student` into a second start.)
    std::optional<core::StationLink> client;
    std::optional<QSignalSpy> messages;
    if (restoresClient) {
        client.emplace(core::StationLink::clientClass());
        QVERIFY(client->isAnnounced());
        messages.emplace(&*client, &core::StationLink::messageReceived);
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tandrel.ini"));
    QVERIFY(writeFile(ini, settings.toUtf8()));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TANDREL_INI"), ini);
    env.insert(QStringLiteral("TANDREL_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("EXAM_BIN_DIR") + u'/' + program, args);
    QVERIFY(p.waitForStarted());
    if (!p.waitForFinished(30000)) {
        p.kill();
        QFAIL("the program did not end");
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QStringList boxes;
    for (const QString& line : err.split(u'\n'))
        if (line.startsWith(QStringLiteral("dialog\t")))
            boxes.append(line);
    QCOMPARE(boxes, QStringList{QStringLiteral("dialog\tnotice\t") + QString::fromUtf8("注意!") +
                                u'\t' + message});
    QVERIFY2(!err.contains(QStringLiteral("Password=pw")) && !err.contains(QStringLiteral("=pw")),
             qPrintable(err));
    if (restoresClient) {
        QTRY_COMPARE(messages->size(), 1);
        QCOMPARE(messages->first().first().toInt(), core::RestoreClientMessage);
    }
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "support/files.h"
#include "tst_startup.moc"
