// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/taskwindow.h"
#include "sheetbooks.h"

#include <functional>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace sheettask {

class FormShowJieGuo;

// The task strip of SheetTask: writes the student's workbooks into the work folder, shows the
// tasks one at a time, and hands in, once no workbook of the test is open: the workbooks go to
// the exam service, the teacher's side grades them, and the result window shows the result
// when it comes.
class FormMain : public gui::TaskWindow
{
    Q_OBJECT
public:
    // `commandLine` is the whole command line, the program's path included.
    explicit FormMain(const QString& commandLine, QWidget* parent = nullptr);

    QString Grade;
    QString ClassName;

    QStackedWidget* Tpagecantrol;
    QWidget* TabSheet1; // holds Strip
    QWidget* TabSheet2;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    FormShowJieGuo* formShowJieGuo;

    void BitBtnEndExamClick() override;

    // Test hook: the top-level window titles, topmost first; empty restores the window
    // system's own list.
    using WindowTitles = std::function<QStringList()>;
    static void setWindowTitles(WindowTitles titles);

protected:
    void readClassroom(const QJsonObject& classroom) override;
    QStringList readTasks() override;
    bool prepareWorkFolder() override;

private:
    // The title of an open spreadsheet window, or the name of a workbook of the test that an
    // office program still has open; empty when there is none.
    QString openSpreadsheet() const;

    QList<core::SheetTask> m_tasks;
};

} // namespace sheettask
