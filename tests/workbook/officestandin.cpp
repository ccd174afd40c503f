// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the office on Windows, as soffice.exe starts soffice.bin: starts a child that
// runs on (detached), writes its pid into STANDIN_WORK/child, then waits, or with
// STANDIN_MODE=die ends at once and leaves the child running.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child"))) {
        QThread::sleep(600);
        return 0;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(app.applicationFilePath(), {QStringLiteral("--child")}, {}, &pid))
        return 2;
    QFile f(QDir(qEnvironmentVariable("STANDIN_WORK")).filePath(QStringLiteral("child")));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(pid)) <= 0)
        return 3;
    f.close();
    if (qEnvironmentVariable("STANDIN_MODE") == u"die")
        return 9;
    QThread::sleep(600);
    return 0;
}
