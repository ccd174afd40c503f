// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filedata.h"
#include "gui/taskwindow.h"

class QLabel;

namespace filetask {

class FormShowJieGuo;

// The task strip of FileTask: prepares the student's work folder, shows the tasks one at a
// time and hands in through the result window.
class FormMain : public gui::TaskWindow
{
    Q_OBJECT
public:
    // `commandLine` is the whole command line, the program's path included.
    explicit FormMain(const QString& commandLine, QWidget* parent = nullptr);

    QLabel* ImageLogo;
    FormShowJieGuo* formShowJieGuo;

    void BitBtnEndExamClick() override;

    // The JPEG picture of ImageLogo, written into every file the preparation makes.
    static QByteArray logoJpeg();

protected:
    QStringList readTasks() override;
    bool prepareWorkFolder() override;

private:
    TaskSet m_tasks;
};

} // namespace filetask
