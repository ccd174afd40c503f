// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/taskwindow.h"

#include "core/stationlink.h"
#include "core/taskstart.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/taskstrip.h"
#include "net/service.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace gui {

namespace {

// Carries an operation test's window from its first show to its close. Showing it makes the
// station run FormShow(), which collects the mark id, test drive, student and tasks in that order,
// and any of them missing keeps the window hidden. The subclass supplies the tasks, the folder's
// content and the hand-in, and calls finishHandIn() once that is stored. HandedIn is the one flag
// that lets closeEvent() accept. Both a refused start and an accepted close bring the student
// client back.
const QString kAttention = u"注意!"_s;

} // namespace

TaskWindow::TaskWindow(const Look& look, const QString& commandLine, QWidget* parent)
    : QWidget(parent), m_station(look.windowClass), m_commandLine(commandLine),
      m_notHandedIn(look.notHandedIn), m_paintBeforeClose(look.paintBeforeClose)
{
    setObjectName(u"FormMain"_s);
    // A second start of the program brings this window back instead.
    m_station.raiseOnRestore(this);
    setWindowTitle(look.title);
    // No window buttons: the strip leaves only by handing in.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFont(songFont(12));
    resize(509, 176);
    move(look.pos);

    Strip = new TaskStrip(this);
    connect(Strip->BitBtnEndExam, &QPushButton::clicked, this, &TaskWindow::BitBtnEndExamClick);
}

void TaskWindow::setVisible(bool visible)
{
    // Only showing asks the station; hiding passes straight through.
    if (visible &&
        !m_station.allowsShow(this, [this](const QJsonObject& row) { return FormShow(row); })) {
        // A window that never showed gets no close to do this, so the client is called back here.
        restoreClient();
        return;
    }
    QWidget::setVisible(visible);
}

bool TaskWindow::FormShow(const QJsonObject& classroom)
{
    HandedIn = false;
    ClassroomKey = m_station.classroomKey();
    // An empty id ends the start without a box.
    MarkId = core::markIdFromCommandLine(m_commandLine);
    if (MarkId.isEmpty())
        return false;
    TestDisk = net::text(classroom, u"testdisk"_s);
    readClassroom(classroom);
    // Needs MarkId and TestDisk, both set above, and fills the student fields that the instruction
    // and WorkFolder are built from.
    if (!findStudent())
        return false;

    Strip->setInstruction(
        core::workFolderInstruction(TestDisk, {StudentId, StudentName, WorkFolderPath}));
    WorkFolder = TestDisk + u"\\"_s + StudentName + u"\\"_s;

    const QStringList titles = readTasks();
    if (titles.isEmpty()) {
        Dialogs::notice(this, u"无考试试题!   请找老师处理 "_s, kAttention);
        return false;
    }
    // Without a work folder the student can still hand in, and finds nothing done.
    if (prepareWorkFolder())
        Strip->setTasks(titles);
    return true;
}

bool TaskWindow::findStudent()
{
    // The service names the student only when the mark row is the one logged in here.
    QJsonObject taker;
    try {
        // Only a refusal is handled here; other failures leave FormShow() and end in the guard
        // around the station's callback.
        taker = request(u"task"_s, {{u"mID"_s, MarkId}});
    } catch (const core::Refused& refused) {
        Dialogs::notice(this, refused.text(), kAttention);
        return false;
    }
    const core::TaskStart start = core::taskStartFor(
        m_station.settings(), TestDisk, net::text(taker, u"sid"_s), net::text(taker, u"sName"_s));
    if (!start.refusal.isEmpty()) {
        Dialogs::notice(this, start.refusal, kAttention);
        return false;
    }
    // Stored only after both checks have passed, so a refused start leaves these fields untouched.
    StudentId = start.taker.studentId;
    StudentName = start.taker.studentName;
    WorkFolderPath = start.taker.workFolderPath;
    return true;
}

bool TaskWindow::enterWorkFolder()
{
    const QString error = core::enterWorkFolder(WorkFolderPath);
    if (!error.isEmpty()) {
        Dialogs::error(this, error);
        return false;
    }
    Strip->setFolder(WorkFolderPath);
    return true;
}

void TaskWindow::finishHandIn()
{
    if (HandedIn)
        return;
    // Has to be set before close(), because closeEvent() ignores the close while it is false. It
    // also stops a second call that arrives while processEvents() runs below.
    HandedIn = true;
    if (m_paintBeforeClose)
        QApplication::processEvents();
    close();
}

void TaskWindow::closeEvent(QCloseEvent* event)
{
    if (!HandedIn) {
        Dialogs::refuse(this, m_notHandedIn, u"注意，还没有交卷!"_s);
        event->ignore();
        return;
    }
    restoreClient();
    event->accept();
}

void TaskWindow::restoreClient()
{
    core::StationLink::post(core::StationLink::clientClass(), core::RestoreClientMessage);
}

} // namespace gui
