#include "core/workbook/convert.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace core {

namespace {

// soffice is a script that starts oosplash, which starts soffice.bin: killing the direct child
// alone would leave the real office running. On Unix the child leads a process group of its own,
// and the whole group is ended.
void startOffice(QProcess& office)
{
#ifdef Q_OS_UNIX
    office.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start();
}

void killOffice(QProcess& office)
{
#ifdef Q_OS_UNIX
    const qint64 pid = office.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    office.kill();
    office.waitForFinished(5000);
}

} // namespace

QString officeProgram()
{
    const QString forced = qEnvironmentVariable("EXAM_SOFFICE");
    if (!forced.isEmpty())
        return QFileInfo(forced).isExecutable() ? forced : QString();
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1StringView(name));
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_WIN
    for (const char* dir :
         {"C:/Program Files/LibreOffice/program", "C:/Program Files (x86)/LibreOffice/program"}) {
        const QString found =
            QStandardPaths::findExecutable(QStringLiteral("soffice"), {QLatin1StringView(dir)});
        if (!found.isEmpty())
            return found;
    }
#endif
    return {};
}

bool convertToXlsx(const QByteArray& bytes, const QString& suffix, QByteArray* xlsx, QString* error,
                   int timeoutMs)
{
    const QString program = officeProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("本机没有安装 LibreOffice，无法读取 .%1 格式。"
                                "请在电子表格程序中把文件另存为 .xlsx 格式后再试。")
                     .arg(suffix);
        return false;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("无法创建临时文件夹，不能转换 .%1 文件。").arg(suffix);
        return false;
    }
    // The input gets a fixed plain name, so that nothing in the user's file name reaches the
    // command line or the output path.
    const QString input = dir.filePath(QStringLiteral("input.") + suffix);
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(bytes) != bytes.size()) {
        *error = QStringLiteral("无法写入临时文件，不能转换 .%1 文件。").arg(suffix);
        return false;
    }
    in.close();

    QProcess office;
    office.setProgram(program);
    office.setArguments(
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), outDir,
         input});
    startOffice(office);
    if (!office.waitForStarted(30000)) {
        *error =
            QStringLiteral("无法启动 LibreOffice（%1），不能转换 .%2 文件。").arg(program, suffix);
        return false;
    }
    if (!office.waitForFinished(timeoutMs)) {
        killOffice(office);
        *error = QStringLiteral("LibreOffice 转换 .%1 文件超时，文件可能已损坏。").arg(suffix);
        return false;
    }
    QFile out(QDir(outDir).filePath(QStringLiteral("input.xlsx")));
    if (office.exitStatus() != QProcess::NormalExit || !out.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("LibreOffice 无法转换这个 .%1 文件，文件可能已损坏或不是工作簿。")
                     .arg(suffix);
        return false;
    }
    if (out.size() > (256ll << 20)) {
        *error = QStringLiteral("转换后的工作簿过大，无法读取。");
        return false;
    }
    *xlsx = out.readAll();
    return true;
}

namespace {

QString filterFor(const QString& target)
{
    if (target == u"xlsx")
        return QStringLiteral("xlsx:Calc MS Excel 2007 XML");
    if (target == u"xls")
        return QStringLiteral("xls:MS Excel 97");
    if (target == u"ods")
        return QStringLiteral("ods:calc8");
    return {};
}

} // namespace

bool convertWorkbooks(const QList<QByteArray>& books, const QStringList& suffixes,
                      const QString& target, QList<QByteArray>* out, QString* error, bool* timedOut)
{
    out->clear();
    if (timedOut)
        *timedOut = false;
    if (books.isEmpty())
        return true;
    const QString program = officeProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("本机没有安装 LibreOffice。");
        return false;
    }
    const QString filter = filterFor(target);
    if (filter.isEmpty() || suffixes.size() != books.size()) {
        *error = QStringLiteral("不能转换为 .%1 格式。").arg(target);
        return false;
    }
    // QTemporaryDir makes its folder readable by this user only, and removes it on return.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("无法创建临时文件夹。");
        return false;
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString inDir = dir.filePath(QStringLiteral("in"));
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(inDir);
    QDir().mkpath(outDir);
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        filter,
        QStringLiteral("--outdir"),
        outDir};
    for (qsizetype i = 0; i < books.size(); ++i) {
        // Plain numbered names: nothing of a user's file name reaches the command line.
        const QString input = QDir(inDir).filePath(QString::number(i) + u'.' + suffixes[i]);
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(books[i]) != books[i].size()) {
            *error = QStringLiteral("无法写入临时文件。");
            return false;
        }
        arguments.append(input);
    }

    QProcess office;
    office.setProgram(program);
    office.setArguments(arguments);
    startOffice(office);
    if (!office.waitForStarted(30000)) {
        *error = QStringLiteral("无法启动 LibreOffice（%1）。").arg(program);
        return false;
    }
    // A fresh profile costs LibreOffice some seconds; each workbook a little more.
    QDeadlineTimer deadline(60000 + 5000 * books.size());
    while (!office.waitForFinished(50)) {
        if (office.state() == QProcess::NotRunning)
            break;
        office.readAll(); // its report of each file, which nobody needs, must not fill the pipe
        if (deadline.hasExpired()) {
            killOffice(office);
            if (timedOut)
                *timedOut = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    for (qsizetype i = 0; i < books.size(); ++i) {
        QFile file(QDir(outDir).filePath(QString::number(i) + u'.' + target));
        const bool read = file.open(QIODevice::ReadOnly) && file.size() <= (256ll << 20);
        out->append(read ? file.readAll() : QByteArray());
    }
    return true;
}

} // namespace core
