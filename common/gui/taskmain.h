// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace gui {

class TaskWindow;

// What the one main of the operation tests (gui/taskmain.cpp) needs of its program.
struct TaskProgram
{
    QString name;
    QString windowClass;
    // The main window, given the whole command line.
    std::function<std::unique_ptr<TaskWindow>(const QString& commandLine)> window;
};

// Defined once in each operation test's executable.
TaskProgram taskProgram();

} // namespace gui
