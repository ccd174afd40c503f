// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationlink.h"
#include "support/files.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Each program, run for real, against a database or an exam service it cannot reach; the
// station programs, as built, without any database driver.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    // Window classes of this run only.
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }
    void connectionFailureEndsTheProgram_data();
    void connectionFailureEndsTheProgram();
    void stationsLinkNoDatabase_data();
    void stationsLinkNoDatabase();

private:
    // This process and the programs it starts share the folder, so a station's message can reach
    // the client that stands in here.
    QTemporaryDir m_runtime;
};

// Each row is a program, its arguments, the text of its settings file, the message it must show
// and whether it must call the client back. The order of the values is that of the columns.
void tst_Startup::connectionFailureEndsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restoresClient");

    // The blanks at the end belong to the message and are compared too.
    const QString console = QString::fromUtf8("无法连接远程数据库!    ");
    const QString station = QString::fromUtf8("无法连接远程数据库!   请找老师处理 ");
    // The folder is missing as well as the file, so SQLite cannot simply create an empty database
    // there.
    const QString missingFile = QStringLiteral(
        "[Server]\nDriver=sqlite\nDatabase=/nonexistent/lab.sqlite\nclassroom=lab1\n");
    // Port 1 on loopback: refused at once.
    const QString noServer = QStringLiteral(
        "[Server]\nDriver=postgres\nDataServer=127.0.0.1\nPort=1\nPassword=pw\nclassroom=lab1\n");
    // No Driver line here, unlike the two settings above.
    const QString noSqlServer =
        QStringLiteral("[Server]\nDataServer=127.0.0.1\nPort=1\nPassword=pw;}x\nclassroom=lab1\n");
    // The stations' settings of before, with the database login and no service: the station
    // no longer uses it.
    const QString oldStation = QStringLiteral("[Server]\nDriver=postgres\nDataServer=127.0.0.1\n"
                                              "User=station\nPassword=pw\nclassroom=lab1\n");
    // Port 1 on loopback: refused at once.
    const QString noService = QStringLiteral("[Server]\nService=127.0.0.1:1\nclassroom=lab1\n");
    // Neither entry names a usable address: 99999 is above the highest port, 65535, and the
    // bracket of the second is never closed.
    const QString unreadableService =
        QStringLiteral("[Server]\nService=127.0.0.1:99999,[::1\nclassroom=lab1\n");
    // The blanks and the id are one argument, so QProcess must get them as a single list entry.
    const QStringList markId{QStringLiteral("              123")};
    QTest::addRow("invigilator, no database file")
        << QStringLiteral("invigilator") << QStringList() << missingFile << console << false;
    QTest::addRow("invigilator, no server")
        << QStringLiteral("invigilator") << QStringList() << noServer << console << false;
    QTest::addRow("invigilator, no SQL Server")
        << QStringLiteral("invigilator") << QStringList() << noSqlServer << console << false;
    struct Program
    {
        const char* name;
        QStringList args;
        bool restoresClient; // an operation test that ends brings the client back
    } stations[] = {
        {"student", {}, false}, {"FileTask", markId, true}, {"SheetTask", markId, true}};
    // Three programs with three settings each make nine rows, named like "FileTask, no service".
    for (const Program& p : stations) {
        QTest::addRow("%s, only an old database login", p.name)
            << QString::fromLatin1(p.name) << p.args << oldStation << station << p.restoresClient;
        QTest::addRow("%s, no service", p.name)
            << QString::fromLatin1(p.name) << p.args << noService << station << p.restoresClient;
        QTest::addRow("%s, no service that can be read", p.name)
            << QString::fromLatin1(p.name) << p.args << unreadableService << station
            << p.restoresClient;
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
    // Declared after the client it listens to, so it is destroyed first.
    std::optional<QSignalSpy> messages;
    if (restoresClient) {
        // Both are set up before the program starts; a message sent before the spy exists would go
        // uncounted.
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
    // Boxes are expected as lines on standard error, which are read below; nobody is there to
    // close a real one.
    env.insert(QStringLiteral("TANDREL_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("EXAM_BIN_DIR") + u'/' + program, args);
    QVERIFY(p.waitForStarted());
    // A program waiting at a box would hold up the run for good. It is killed before the test
    // fails, so that it does not stay behind.
    if (!p.waitForFinished(30000)) {
        p.kill();
        QFAIL("the program did not end");
    }
    // Windows's C library ends lines with CR LF.
    const QString err = QString::fromUtf8(p.readAllStandardError()).remove(u'\r');
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // Other output on standard error is allowed; only lines that begin with "dialog" and a tab
    // count as boxes.
    QStringList boxes;
    for (const QString& line : err.split(u'\n'))
        if (line.startsWith(QStringLiteral("dialog\t")))
            boxes.append(line);
    // The whole list is compared, so no box at all or a second one fails as well as a wrong text.
    QCOMPARE(boxes, QStringList{QStringLiteral("dialog\tnotice\t") + QString::fromUtf8("注意!") +
                                u'\t' + message});
    // The passwords in the rows all begin with pw, so this looks for a settings line or connection
    // text repeated in the output.
    QVERIFY2(!err.contains(QStringLiteral("Password=pw")) && !err.contains(QStringLiteral("=pw")),
             qPrintable(err));
    if (restoresClient) {
        // The message may be delivered only after the program has ended, so this keeps the event
        // loop running until it comes or the time is up. The signal's first argument is the
        // message number.
        QTRY_COMPARE(messages->size(), 1);
        QCOMPARE(messages->first().first().toInt(), core::RestoreClientMessage);
    }
}

void tst_Startup::stationsLinkNoDatabase_data()
{
    QTest::addColumn<QString>("program");
    for (const char* p : {"student", "FileTask", "SheetTask"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

// What the binary itself needs of the system's libraries: no Qt SQL, no libpq.
void tst_Startup::stationsLinkNoDatabase()
{
    QFETCH(QString, program);
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
    // Without the tool nothing can be said about the binaries, so the row is skipped and does not
    // count as passed.
    if (objdump.isEmpty())
        QSKIP("no objdump to read the binaries' dependencies");
    QProcess p;
    // -p prints the headers of the file format, which list the libraries the binary names itself,
    // not those that its libraries load in turn.
    p.start(objdump, {QStringLiteral("-p"), qEnvironmentVariable("EXAM_BIN_DIR") + u'/' + program});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QStringList needed;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // objdump pads its columns; simplified makes each gap one blank, so the prefixes match and
        // the last word is the library: "NEEDED libpq.so.5" gives "libpq.so.5".
        const QString l = line.simplified();
        // ELF: "NEEDED libQt6Sql.so.6"; PE: "DLL Name: Qt6Sql.dll".
        if (l.startsWith(QStringLiteral("NEEDED ")) || l.startsWith(QStringLiteral("DLL Name: ")))
            needed.append(l.section(u' ', -1));
    }
    // Every program needs some library, so an empty list means that the output was not understood,
    // and the check below would pass without having looked at anything.
    QVERIFY(!needed.isEmpty());
    QStringList database;
    // Qt's library is searched for anywhere in the name, because ELF puts "lib" before it and PE
    // does not.
    for (const QString& library : std::as_const(needed))
        if (library.contains(QStringLiteral("Qt6Sql")) ||
            library.startsWith(QStringLiteral("libpq")))
            database.append(library);
    QVERIFY2(database.isEmpty(), qPrintable(database.join(u' ')));
}

// This process shows no window and needs no display; the programs it starts get the offscreen
// platform from their environment.
QTEST_GUILESS_MAIN(tst_Startup)
#include "support/files.h"
#include "tst_startup.moc"
