// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/station.h"

#include <QJsonObject>
#include <QPoint>
#include <QWidget>

namespace gui {

class TaskStrip;

// The main window of an operation test (FileTask, SheetTask): the task strip on top of every
// window, without window buttons. Its first show finds the student of the mark id on the
// command line and the work folder, reads the tasks and prepares the folder; it cannot be
// closed before the hand-in is stored, and closing it brings the student client back.
class TaskWindow : public QWidget
{
    Q_OBJECT
public:
    QString ClassroomKey;
    QString MarkId;
    QString TestDisk;
    QString StudentId;
    QString StudentName;
    // "d:\Wang\" as the lab names it; WorkFolderPath is where it is on this machine.
    QString WorkFolder;
    QString WorkFolderPath;
    bool HandedIn = false;

    // Made here; the program's layout places it.
    TaskStrip* Strip;

    // True when start-up ended the program; the window then never shows.
    bool ended() const { return m_station.ended(); }
    bool connectionFailed() const { return m_station.connectionFailed(); }
    // Whether this program holds its window class; a second start of it does not.
    bool isAnnounced() const { return m_station.isAnnounced(); }

    void setVisible(bool visible) override;

    // "完成交卷" on the strip.
    virtual void BitBtnEndExamClick() = 0;

protected:
    struct Look
    {
        QString windowClass;
        QString title;
        QPoint pos;
        // The refusal when the student closes the window before handing in.
        QString notHandedIn;
        // Lets the window repaint once more before it closes.
        bool paintBeforeClose = false;
    };
    // `commandLine` is the whole command line, the program's path included.
    TaskWindow(const Look& look, const QString& commandLine, QWidget* parent);

    // What the program reads of the classroom row besides the test drive.
    virtual void readClassroom(const QJsonObject& classroom) { Q_UNUSED(classroom); }
    // Reads the tasks from the exam service and gives their titles; none stops the start.
    virtual QStringList readTasks() = 0;
    // Fills the work folder, through enterWorkFolder(); says whether the strip shows the tasks.
    virtual bool prepareWorkFolder() = 0;

    // Makes the work folder when it is missing and enters it, and lets the strip open it.
    // Shows the error box and gives false when a step fails.
    bool enterWorkFolder();
    // The hand-in is stored: the window closes.
    void finishHandIn();

    void closeEvent(QCloseEvent* event) override;

private:
    bool FormShow(const QJsonObject& classroom);
    bool findStudent();
    // Brings the student client back, which minimised itself to start this test.
    static void restoreClient();

    Station m_station;
    QString m_commandLine;
    QString m_notHandedIn;
    bool m_paintBeforeClose;
};

} // namespace gui
