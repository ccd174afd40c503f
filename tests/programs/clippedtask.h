// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clippedtext.h"

#include <QTemporaryDir>
#include <QWidget>

namespace clipped {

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
