// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/taskstart.h"

#include "core/platform.h"
#include "core/workfolder.h"
#include "gui/await.h"
#include "gui/dialogs.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace gui {

// Settles who takes the test and where the files go, in steps that depend on each other: the mark
// row gives the student id, the id gives the name, and the name with the test drive gives the
// folder path. The first step that yields nothing shows a box and ends the search.
// enterWorkFolder() later creates that folder and makes it current, and its parent must exist by
// then.
std::optional<TaskTaker> findTaskTaker(QWidget* parent, const core::Settings& settings,
                                       const QString& markId, const QString& testDisk,
                                       core::Statement& ADOQueryMark,
                                       core::Statement& ADOQueryStudent)
{
    const QString attention = u"注意!"_s;
    core::Rows mark;
    core::Rows student;
    await([&] {
        mark = ADOQueryMark.select({{u"mID"_s, markId.toLongLong()}});
        if (mark.isEmpty())
            return;
        bool numeric = false;
        // An id that is not a number is bound as a null QVariant; the failed conversion itself
        // would give 0 and search for student 0.
        const qlonglong sid = mark.first().text(u"sid"_s).toLongLong(&numeric);
        student = ADOQueryStudent.select({{u"sid"_s, numeric ? QVariant(sid) : QVariant()}});
    });
    if (mark.isEmpty()) {
        Dialogs::notice(parent, u"没有找到你的考试记录（编号 %1），请找老师处理 "_s.arg(markId),
                        attention);
        return std::nullopt;
    }
    TaskTaker taker;
    taker.studentId = mark.first().text(u"sid"_s);
    taker.studentName = student.value(0).text(u"sName"_s);

    const QString drive = core::platform::driveFolder(settings, testDisk);
    if (drive.isEmpty()) {
        Dialogs::notice(parent, u"考试盘“%1”设置不正确，请找老师处理 "_s.arg(testDisk), attention);
        return std::nullopt;
    }
    taker.workFolderPath = core::workFolder(drive, taker.studentName);
    if (taker.workFolderPath.isEmpty()) {
        Dialogs::notice(parent,
                        u"学生姓名“%1”不能用作文件夹的名字，请找老师处理 "_s.arg(taker.studentName),
                        attention);
        return std::nullopt;
    }
    return taker;
}

QString workFolderInstruction(const QString& testDisk, const TaskTaker& taker)
{
#ifdef Q_OS_WIN
    // Drive "d:" and name "Wang" give "d:\Wang".
    const QString shown = testDisk + u"\\"_s + taker.studentName;
#else
    // The student finds the folder in the file manager under its real path.
    Q_UNUSED(testDisk);
    const QString shown = QDir::toNativeSeparators(taker.workFolderPath);
#endif
    return u"打开 \""_s + shown + u"“ 文件夹，然后 "_s;
}

bool enterWorkFolder(QWidget* parent, const QString& path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    // Tested before isDir(), which follows links and would accept a link to a folder.
    if (info.isSymLink()) {
        Dialogs::error(parent, u"“%1”不是一个普通的文件夹，请找老师处理"_s.arg(shown));
        return false;
    }
    // mkdir() creates the last level only, so it fails when the drive's folder is missing.
    if (!info.isDir() && !QDir().mkdir(path)) {
        Dialogs::error(parent, u"无法建立文件夹“%1”"_s.arg(shown));
        return false;
    }
    // The current folder belongs to the whole process: relative paths resolve here from now on.
    if (!QDir::setCurrent(path)) {
        Dialogs::error(parent, u"无法进入文件夹“%1”"_s.arg(shown));
        return false;
    }
    return true;
}

} // namespace gui
