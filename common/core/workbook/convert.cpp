#include "core/workbook/convert.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace core {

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
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start();
    if (!office.waitForStarted(30000)) {
        *error =
            QStringLiteral("无法启动 LibreOffice（%1），不能转换 .%2 文件。").arg(program, suffix);
        return false;
    }
    if (!office.waitForFinished(timeoutMs)) {
        office.kill();
        office.waitForFinished(5000);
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

} // namespace core
