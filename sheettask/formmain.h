// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"
#include "gui/station.h"
#include "sheetgrading.h"

#include <QWidget>

class FormShowJieGuo;
class QLabel;
class QProgressBar;
class QStackedWidget;
namespace gui {
class TaskStrip;
}

// The task strip of SheetTask: writes the student's workbooks into the work folder, shows the
// tasks one at a time on top of every window, and hands in, once no workbook of the test is
// open: the workbooks go to the server, where the teacher's side grades them, and the result
// window shows the result when it comes. It cannot be closed before the hand-in is stored.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    // `commandLine` is the whole command line, the program's path included.
    explicit FormMain(const QString& commandLine, QWidget* parent = nullptr);

    QString ClassroomKey;
    QString MarkId;
    QString TestDisk;
    QString StudentId;
    QString StudentName;
    QString Grade;
    QString ClassName;
    // "d:\Wang\" as the lab names it; WorkFolderPath is where it is on this machine.
    QString WorkFolder;
    QString WorkFolderPath;
    bool HandedIn = false;

    QStackedWidget* Tpagecantrol;
    QWidget* TabSheet1;
    gui::TaskStrip* Strip; // on TabSheet1
    QWidget* TabSheet2;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    FormShowJieGuo* formShowJieGuo;

    // True when start-up ended the program; the window then never shows.
    bool ended() const { return m_station.ended(); }
    bool connectionFailed() const { return m_station.connectionFailed(); }
    // Whether this program holds its window class; a second start of it does not.
    bool isAnnounced() const { return m_station.isAnnounced(); }

    void setVisible(bool visible) override;

    void BitBtnEndExamClick();

    // Test hook: the top-level window titles, topmost first; empty restores the window
    // system's own list.
    using WindowTitles = std::function<QStringList()>;
    static void setWindowTitles(WindowTitles titles);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool FormShow(const core::Record& classroom);
    bool findStudent();
    void prepareWorkFolder();
    // The title of an open spreadsheet window, or the name of a workbook of the test that an
    // office program still has open; empty when there is none.
    QString openSpreadsheet() const;
    void finishHandIn();
    // Brings the student client back, which minimised itself to start this test.
    static void restoreClient();

    gui::Station m_station;
    QString m_commandLine;
    core::Statement ADOQueryMark;
    core::Statement ADOQueryStudent;
    QList<sheettask::SheetTask> m_tasks;
};
