// SPDX-License-Identifier: GPL-3.0-or-later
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
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace core {

namespace {

#ifdef Q_OS_UNIX
// Left to itself when this program dies, LibreOffice would run on and its private folder stay
// behind. A watcher reads a pipe that only this process writes to: first the office's process
// group, then nothing until the pipe ends with this process. It then ends the group and removes
// the folder. A run that ends here stops the watcher first and cleans up itself. The group and
// the folder come as data, never as part of the script.
const QString kWatcher = QStringLiteral(
    "read -r group\n"
    "cat\n"
    "if [ -n \"$group\" ]; then\n"
    "  kill -s KILL -- \"-$group\"\n"
    "  i=0\n"
    "  while kill -s 0 -- \"-$group\" && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done\n"
    "fi\n"
    "rm -rf -- \"$1\"\n");
#endif

// soffice is a script that starts oosplash, which starts soffice.bin: killing the direct child
// alone would leave the real office running. On Unix the child leads a process group of its own,
// and the whole group is ended, however the run ends. On Windows (soffice.exe starts
// soffice.bin too) the office starts suspended inside a job object that ends all it holds when
// its last handle closes: when this run ends, or when this program dies.
class OfficeRun
{
public:
    OfficeRun(const QString& program, const QStringList& arguments, const QString& folder)
    {
#ifdef Q_OS_UNIX
        // Its own group too, so that a signal to this program's group leaves it to clean up.
        m_watcher.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_watcher.setStandardOutputFile(QProcess::nullDevice());
        m_watcher.setStandardErrorFile(QProcess::nullDevice());
        m_watcher.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), kWatcher, QStringLiteral("office-watcher"), folder});
        m_watcher.waitForStarted(10000);
        m_office.setChildProcessModifier([] { ::setpgid(0, 0); });
#else
        Q_UNUSED(folder);
#endif
#ifdef Q_OS_WIN
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (m_job)
            SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        // Suspended until it is in the job, so that nothing it starts escapes it. Qt keeps the
        // process information where the modifier sees it for as long as the process runs.
        m_office.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* a) {
            a->flags |= CREATE_SUSPENDED;
            m_started = a->processInformation;
        });
#endif
        m_office.setProgram(program);
        m_office.setArguments(arguments);
        m_office.setProcessChannelMode(QProcess::MergedChannels);
        m_office.start();
    }

    ~OfficeRun()
    {
#ifdef Q_OS_WIN
        if (m_job) {
            TerminateJobObject(m_job, 1);
            CloseHandle(m_job);
        }
#endif
#ifdef Q_OS_UNIX
        // What the office left running would write on into a folder about to be removed.
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
#endif
        if (m_office.state() != QProcess::NotRunning) {
            m_office.kill();
            m_office.waitForFinished(5000);
        }
#ifdef Q_OS_UNIX
        if (m_watcher.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(m_watcher.processId()), SIGKILL);
            m_watcher.waitForFinished(5000);
        }
#endif
    }

    OfficeRun(const OfficeRun&) = delete;
    OfficeRun& operator=(const OfficeRun&) = delete;

    bool waitForStarted()
    {
        if (!m_office.waitForStarted(30000))
            return false;
#ifdef Q_OS_UNIX
        m_group = static_cast<pid_t>(m_office.processId());
        m_watcher.write(QByteArray::number(qint64(m_group)) + '\n');
        m_watcher.waitForBytesWritten(5000);
#endif
#ifdef Q_OS_WIN
        // Without the job its children could outlive us: then it does not run at all.
        if (!m_started || !m_job || !AssignProcessToJobObject(m_job, m_started->hProcess)) {
            m_office.kill();
            m_office.waitForFinished(5000);
            return false;
        }
        ResumeThread(m_started->hThread);
#endif
        return true;
    }

    QProcess& process()
    {
        return m_office;
    }

    // Ends the office with everything it started.
    void kill()
    {
#ifdef Q_OS_UNIX
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
#endif
#ifdef Q_OS_WIN
        if (m_job)
            TerminateJobObject(m_job, 1);
#endif
        m_office.kill();
        m_office.waitForFinished(5000);
    }

private:
    QProcess m_office;
#ifdef Q_OS_UNIX
    QProcess m_watcher;
    pid_t m_group = 0;
#endif
#ifdef Q_OS_WIN
    HANDLE m_job = nullptr;
    PROCESS_INFORMATION* m_started = nullptr;
#endif
};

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

    OfficeRun run(program,
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                   QStringLiteral("--outdir"), outDir, input},
                  dir.path());
    QProcess& office = run.process();
    if (!run.waitForStarted()) {
        *error =
            QStringLiteral("无法启动 LibreOffice（%1），不能转换 .%2 文件。").arg(program, suffix);
        return false;
    }
    if (!office.waitForFinished(timeoutMs)) {
        run.kill();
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

    OfficeRun run(program, arguments, dir.path());
    QProcess& office = run.process();
    if (!run.waitForStarted()) {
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
            run.kill();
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
