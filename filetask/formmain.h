// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"
#include "filerules.h"
#include "gui/station.h"

#include <QWidget>

class FormShowJieGuo;
class QLabel;
namespace gui {
class TaskStrip;
}

// The task strip of FileTask: prepares the student's work folder, shows the tasks one at a
// time on top of every window, and hands in through the result window. It cannot be closed
// before the score is stored.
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
    // "d:\Wang\" as the lab names it; WorkFolderPath is where it is on this machine.
    QString WorkFolder;
    QString WorkFolderPath;
    bool HandedIn = false;

    gui::TaskStrip* Strip;
    QLabel* ImageLogo;
    FormShowJieGuo* formShowJieGuo;

    // True when start-up ended the program; the window then never shows.
    bool ended() const { return m_station.ended(); }
    bool connectionFailed() const { return m_station.connectionFailed(); }
    // Whether this program holds its window class; a second start of it does not.
    bool isAnnounced() const { return m_station.isAnnounced(); }

    void setVisible(bool visible) override;

    void BitBtnEndExamClick();

    // The JPEG picture of ImageLogo, written into every file the preparation makes.
    static QByteArray logoJpeg();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool FormShow(const core::Record& classroom);
    bool findStudent();
    bool prepareWorkFolder();
    void finishHandIn();
    // Brings the student client back, which minimised itself to start this test.
    static void restoreClient();

    gui::Station m_station;
    QString m_commandLine;
    core::Statement ADOQueryMark;
    core::Statement ADOQueryStudent;
    core::Statement ADOQWinTest;
    QList<filetask::WinTask> m_tasks;
};
