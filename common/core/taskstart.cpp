// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/taskstart.h"

#include "core/platform.h"
#include "core/workfolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace core {

TaskStart taskStartFor(const Settings& settings, const QString& testDisk, const QString& studentId,
                       const QString& studentName)
{
    TaskStart start;
    TaskTaker& taker = start.taker;
    taker.studentId = studentId;
    taker.studentName = studentName;
    const QString drive = platform::driveFolder(settings, testDisk);
    if (drive.isEmpty()) {
        start.refusal = u"考试盘“%1”设置不正确，请找老师处理 "_s.arg(testDisk);
        return start;
    }
    taker.workFolderPath = workFolder(drive, taker.studentName);
    if (taker.workFolderPath.isEmpty())
        start.refusal = u"学生姓名“%1”不能用作文件夹的名字，请找老师处理 "_s.arg(taker.studentName);
    return start;
}

QString workFolderInstruction(const QString& testDisk, const TaskTaker& taker)
{
    // The student finds the folder in the file manager under its real path: on Windows the
    // drive itself, or the folder the settings name for it.
    Q_UNUSED(testDisk);
    const QString shown = QDir::toNativeSeparators(taker.workFolderPath);
    return u"打开 \""_s + shown + u"“ 文件夹，然后 "_s;
}

QString enterWorkFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isSymLink())
        return u"“%1”不是一个普通的文件夹，请找老师处理"_s.arg(shown);
    if (!info.isDir() && !QDir().mkdir(path))
        return u"无法建立文件夹“%1”"_s.arg(shown);
    if (!QDir::setCurrent(path))
        return u"无法进入文件夹“%1”"_s.arg(shown);
    return {};
}

} // namespace core
