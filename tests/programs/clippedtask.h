// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clippedtext.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <QWidget>

#include <functional>

namespace clipped {

// A lab whose drive d: is `drive`, its classroom row with `columns` besides the drive, and
// 王小明 of 高一1班 with a score row for the exam "exam", logged in from this computer as the
// test's exam service sees it; returns that row's mark id after `tasks` has put the program's
// task in.
inline QString markedStudent(const QTemporaryDir& drive, core::Params columns,
                             const std::function<void()>& tasks)
{
    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("[Drives]\nd=") + drive.path());
    columns.prepend({QStringLiteral("testdisk"), QStringLiteral("d:")});
    testdb::addClassroom(QStringLiteral("lab1"), columns);
    const int markId = testdb::addMarkHere(testdb::addStudent(
        QStringLiteral("高一"), QStringLiteral("1班"), 1, QStringLiteral("王小明")));
    tasks();
    return QString::number(markId);
}

// An operation test's main window started for a student, with the folder that stands for its
// drive d:; freed before that folder.
template <class Main> struct TaskWindow : QWidget
{
    QTemporaryDir drive;
    std::unique_ptr<Main> window;
    ~TaskWindow() override { window.reset(); }
};

// The main window of `program` and its result window; `student` makes the fixtures for a
// student whose drive is the given folder and returns the student's mark id.
template <class Main>
QList<Window> taskWindows(const QString& program, QString (*student)(const QTemporaryDir&))
{
    const auto open = [program, student]() -> std::unique_ptr<QWidget> {
        auto holder = std::make_unique<TaskWindow<Main>>();
        const QString id = student(holder->drive);
        holder->window = std::make_unique<Main>(QStringLiteral("/usr/lib/tandrel/") + program +
                                                u' ' + QString(14, u' ') + id);
        holder->window->show();
        return holder;
    };
    return {
        {QStringLiteral("FormMain"), open,
         [](QWidget* w) -> QWidget* { return static_cast<TaskWindow<Main>*>(w)->window.get(); }},
        {QStringLiteral("FormShowJieGuo"), open,
         [](QWidget* w) -> QWidget* {
             return static_cast<TaskWindow<Main>*>(w)->window->formShowJieGuo;
         }},
    };
}

} // namespace clipped
