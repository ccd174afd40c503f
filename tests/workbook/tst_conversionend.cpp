// SPDX-License-Identifier: GPL-3.0-or-later
// A LibreOffice conversion that does not end by itself (given up on, its office killed, the
// program that ran it killed) leaves neither a temp folder nor a running office behind.
#include "core/workbook/convert.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The number a stand-in wrote into `path`, once it is there.
qint64 pidIn(const QString& path)
{
    // Gives 0 as long as there is no number: the file may be absent, or the shell's redirection
    // may have created it while the echo has not written yet, and toLongLong() turns empty text
    // into 0. Callers therefore wait for a value above 0.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

bool gone(qint64 pid)
{
#ifdef Q_OS_WIN
    // SYNCHRONIZE is the right that waiting on the handle needs. A process that cannot be opened
    // counts as ended.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return true;
    // A timeout of 0 asks for the state without waiting; the callers do the polling.
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    // A zombie counts as gone: it has ended and can write nothing more, but keeps its /proc entry
    // until its parent collects it.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ");
#endif
}

// Hidden entries count as leftovers too.
bool empty(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

} // namespace

class tst_ConversionEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void leavesNothingBehind_data();
    void leavesNothingBehind();
    void windowsOfficeEndsWithItsChildren_data();
    void windowsOfficeEndsWithItsChildren();

private:
    // TMPDIR as it was before the tests, empty if it was not set.
    QByteArray m_tmpdir;
};

void tst_ConversionEnd::initTestCase()
{
    m_tmpdir = qgetenv("TMPDIR");
}

void tst_ConversionEnd::cleanup()
{
    qunsetenv("EXAM_SOFFICE");
    if (m_tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
}

void tst_ConversionEnd::leavesNothingBehind_data()
{
    QTest::addColumn<QByteArray>("office"); // the stand-in's body
    QTest::addColumn<bool>("callerKilled");
    // Each stand-in starts a child that runs on, as soffice starts soffice.bin.
    const QByteArray waits = "sleep 600 &\necho $! > \"$WORK/child\"\nwait\n";
    QTest::newRow("given up on") << waits << false;
    // The loop finds the folder after --outdir, then the script kills itself with SIGKILL while
    // its background child sleeps. After one second the child makes a folder there with mkdir -p,
    // which would bring back a temp folder removed while the child still ran.
    QTest::newRow("the office killed, its child writes on")
        << QByteArray("while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                      "(sleep 1; mkdir -p \"$out/late\"; sleep 600) &\n"
                      "echo $! > \"$WORK/child\"\nkill -s KILL $$\n")
        << false;
    QTest::newRow("the program that ran it killed") << waits << true;
}

void tst_ConversionEnd::leavesNothingBehind()
{
#ifndef Q_OS_LINUX
    QSKIP("the stand-in office is a shell script and processes are read from /proc");
#endif
    QFETCH(QByteArray, office);
    QFETCH(bool, callerKilled);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString work = base.filePath(QStringLiteral("work"));
    const QString tmp = base.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(work) && QDir().mkpath(tmp));
    const QString script = QDir(work).filePath(QStringLiteral("soffice"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The assignment comes before the row's body, so that the body can write to $WORK/child.
    f.write("#!/bin/sh\nWORK='" + QFile::encodeName(work) + "'\n" + office);
    // Linux refuses to execute a file that is still open for writing, so close it before anything
    // runs the script.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString childFile = QDir(work).filePath(QStringLiteral("child"));

    if (callerKilled) {
        // A separate process, since the kill would otherwise end the test itself. It gets the
        // settings through its own environment, so this process keeps its values.
        QProcess caller;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("EXAM_SOFFICE"), script);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        caller.setProcessEnvironment(env);
        caller.start(qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/convert-caller"));
        QVERIFY(caller.waitForStarted());
        // Kill the caller only once the office's child is known to run; an earlier kill could
        // leave no process to look for.
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(childFile) > 0, 30000);
        QVERIFY(!empty(tmp)); // the conversion's folder, while it runs
        // On Linux this sends SIGKILL, so no cleanup code in the caller can run.
        caller.kill();
        QVERIFY(caller.waitForFinished());
    } else {
        qputenv("EXAM_SOFFICE", QFile::encodeName(script));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        QByteArray xlsx;
        QString error;
        QVERIFY(!core::convertToXlsx("PK", QStringLiteral("ods"), &xlsx, &error, 1000));
        QVERIFY(!error.isEmpty());
        QVERIFY(pidIn(childFile) > 0);
    }
    const qint64 child = pidIn(childFile);
    // Once the child has ended, nothing is left that could write there again.
    QTRY_VERIFY_WITH_TIMEOUT(gone(child), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(empty(tmp), 15000);
}

void tst_ConversionEnd::windowsOfficeEndsWithItsChildren_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("callerKilled");
    QTest::newRow("given up on") << QByteArray("wait") << false;
    QTest::newRow("the office ended, its child runs on") << QByteArray("die") << false;
    QTest::newRow("the program that ran it killed") << QByteArray("wait") << true;
}

// On Windows the office and all it started run in a job that ends with the conversion, or
// with the program that ran it.
void tst_ConversionEnd::windowsOfficeEndsWithItsChildren()
{
#ifndef Q_OS_WIN
    QSKIP("Windows' job objects");
#endif
    QFETCH(QByteArray, mode);
    QFETCH(bool, callerKilled);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString office =
        qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/office-standin.exe");
    const QString childFile = work.filePath(QStringLiteral("child"));
    // Set in this process, because both the conversion called directly and the caller program
    // started below inherit its environment.
    qputenv("STANDIN_WORK", QFile::encodeName(work.path()));
    qputenv("STANDIN_MODE", mode);
    qputenv("EXAM_SOFFICE", QFile::encodeName(office));
    if (callerKilled) {
        QProcess caller;
        caller.start(qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/convert-caller.exe"));
        QVERIFY(caller.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(childFile) > 0, 30000);
        caller.kill();
        QVERIFY(caller.waitForFinished());
    } else {
        QByteArray xlsx;
        QString error;
        QVERIFY(!core::convertToXlsx("PK", QStringLiteral("ods"), &xlsx, &error, 3000));
        QVERIFY(!error.isEmpty());
    }
    const qint64 child = pidIn(childFile);
    // Must come before gone(): OpenProcess fails for pid 0, which gone() would take for an ended
    // process.
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(gone(child), 15000);
    qunsetenv("STANDIN_WORK");
    qunsetenv("STANDIN_MODE");
}

QTEST_GUILESS_MAIN(tst_ConversionEnd)
#include "tst_conversionend.moc"
