// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "core/officelocks.h"
#include "core/platform.h"
#include "filerules.h"
#include "formshowjieguo.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/taskstart.h"
#include "gui/taskstrip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using gui::Dialogs;
using namespace Qt::StringLiterals;

namespace {

const QString kAttention = u"注意!"_s;

FormMain::WindowTitles& windowTitles()
{
    static FormMain::WindowTitles titles;
    return titles;
}

} // namespace

void FormMain::setWindowTitles(WindowTitles titles)
{
    windowTitles() = std::move(titles);
}

FormMain::FormMain(const QString& commandLine, QWidget* parent)
    : QWidget(parent), m_station(core::StationLink::sheetTaskClass()), m_commandLine(commandLine),
      ADOQueryMark(u"select * from mark\nwhere mID=:mID "_s),
      ADOQueryStudent(u"select * from students\nwhere sid=:sid"_s)
{
    setObjectName(u"FormMain"_s);
    // A second start of the program brings this window back instead.
    m_station.raiseOnRestore(this);
    setWindowTitle(u"Excel考试"_s);
    // No window buttons: the strip leaves only by handing in.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFont(gui::songFont(12));
    resize(509, 176);
    move(266, 387);

    // Two pages without tabs: only the program turns them.
    Tpagecantrol = new QStackedWidget(this);
    Tpagecantrol->setObjectName(u"Tpagecantrol"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tpagecantrol);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(u"TabSheet1"_s);
    Strip = new gui::TaskStrip(TabSheet1);
    Strip->setEndExamGeometry(QRect(377, 8, 77, 23));
    Strip->setInstructionPos(QPoint(10, 8));
    auto* page1 = new QVBoxLayout(TabSheet1);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->addWidget(Strip);
    connect(Strip->BitBtnEndExam, &QPushButton::clicked, this, &FormMain::BitBtnEndExamClick);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(u"TabSheet2"_s);
    Label1 = new QLabel(u"正在交卷，请不要操作电脑……"_s, TabSheet2);
    Label1->setObjectName(u"Label1"_s);
    Label1->move(168, 88);
    Label1->adjustSize();
    ProgressBar1 = new QProgressBar(TabSheet2);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setGeometry(16, 32, 457, 33);
    ProgressBar1->setRange(0, 0);

    Tpagecantrol->addWidget(TabSheet1);
    Tpagecantrol->addWidget(TabSheet2);
    Tpagecantrol->setCurrentWidget(TabSheet1);

    formShowJieGuo = new FormShowJieGuo(this);
    // A hand-in stored after the student closed the result window ends the test.
    connect(formShowJieGuo, &FormShowJieGuo::handInSaved, this, [this] {
        ProgressBar1->setValue(ProgressBar1->maximum());
        if (!formShowJieGuo->isVisible() && Tpagecantrol->currentWidget() != TabSheet2)
            finishHandIn();
    });
}

void FormMain::setVisible(bool visible)
{
    if (visible &&
        !m_station.allowsShow(this, [this](const core::Record& row) { return FormShow(row); })) {
        restoreClient();
        return;
    }
    QWidget::setVisible(visible);
}

bool FormMain::FormShow(const core::Record& classroom)
{
    HandedIn = false;
    ClassroomKey = m_station.classroomKey();
    // The command line is read as FileTask reads it: one rule for both tests.
    MarkId = filetask::markIdFromCommandLine(m_commandLine);
    if (MarkId.isEmpty())
        return false;
    TestDisk = classroom.text(u"testdisk"_s);
    Grade = classroom.text(u"nowgrade"_s);
    ClassName = classroom.text(u"nowClass"_s);
    if (!findStudent())
        return false;

    Strip->setInstruction(
        gui::workFolderInstruction(TestDisk, {StudentId, StudentName, WorkFolderPath}));
    WorkFolder = TestDisk + u"\\"_s + StudentName + u"\\"_s;

    gui::await([&] { m_tasks = sheettask::readSheetTasks(ClassroomKey); });
    ProgressBar1->setRange(0, int(m_tasks.size()));
    if (m_tasks.isEmpty()) {
        Dialogs::notice(this, u"无考试试题!   请找老师处理 "_s, kAttention);
        return false;
    }
    QStringList titles;
    for (const sheettask::SheetTask& t : std::as_const(m_tasks))
        titles.append(t.qtitle);
    Strip->setTasks(titles);
    prepareWorkFolder();
    return true;
}

bool FormMain::findStudent()
{
    const auto taker = gui::findTaskTaker(this, m_station.settings(), MarkId, TestDisk,
                                          ADOQueryMark, ADOQueryStudent);
    if (!taker)
        return false;
    StudentId = taker->studentId;
    StudentName = taker->studentName;
    WorkFolderPath = taker->workFolderPath;
    return true;
}

// The student's workbooks go into the work folder. The models never reach this machine: the
// teacher's side grades.
void FormMain::prepareWorkFolder()
{
    if (!gui::enterWorkFolder(this, WorkFolderPath))
        return;
    Strip->setFolder(WorkFolderPath);
    QString error;
    if (!sheettask::writeStudentWorkbooks(m_tasks, WorkFolderPath, &error))
        Dialogs::error(this, error);
}

QString FormMain::openSpreadsheet() const
{
    for (const sheettask::SheetTask& t : m_tasks) {
        const QString path = sheettask::workbookPath(WorkFolderPath, t.testFileName);
        if (!path.isEmpty() && !core::platform::liveOfficeLock(path).isEmpty())
            return QFileInfo(path).fileName();
    }
    const QStringList titles =
        windowTitles() ? windowTitles()() : core::platform::topLevelWindowTitles();
    return core::platform::spreadsheetWindowTitle(titles);
}

void FormMain::BitBtnEndExamClick()
{
    if (!Dialogs::confirm(this, u"交卷后不能再做,你确定交卷吗？？？"_s))
        return;
    const QString open = openSpreadsheet();
    if (!open.isEmpty()) {
        Dialogs::refuse(this, u"请先关闭    "_s + open, u"有没有关闭EXCEL"_s);
        return;
    }
    Tpagecantrol->setCurrentWidget(TabSheet2);
    ProgressBar1->setValue(0);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    formShowJieGuo->ClassroomKey = ClassroomKey;
    formShowJieGuo->MarkId = MarkId;
    // A hand-in still waiting for the server is the one the student made: it is tried again.
    if (formShowJieGuo->handInPending())
        formShowJieGuo->retry();
    else
        formShowJieGuo->handIn(sheettask::readStudentWorkbooks(m_tasks, WorkFolderPath));
    // The first try decides whether the result window opens; the window repaints meanwhile.
    gui::settle([this] { return formShowJieGuo->handInTrying(); });
    if (!formShowJieGuo->refusal().isEmpty()) {
        Tpagecantrol->setCurrentWidget(TabSheet1);
        Dialogs::refuse(
            this,
            u"没有交卷：%1\n请找老师处理，然后再点“完成交卷”。"_s.arg(formShowJieGuo->refusal()),
            u"交卷没有成功"_s);
        return;
    }
    formShowJieGuo->exec();
    // Until the hand-in is stored the test goes on; the result window has said why.
    if (formShowJieGuo->handInStored()) {
        finishHandIn();
        return;
    }
    Tpagecantrol->setCurrentWidget(TabSheet1);
}

void FormMain::finishHandIn()
{
    if (HandedIn)
        return;
    HandedIn = true;
    QApplication::processEvents();
    close();
}

void FormMain::closeEvent(QCloseEvent* event)
{
    if (!HandedIn) {
        Dialogs::refuse(this, u"还没有交卷,请先交卷 "_s, u"注意，还没有交卷!"_s);
        event->ignore();
        return;
    }
    restoreClient();
    event->accept();
}

void FormMain::restoreClient()
{
    core::StationLink::post(core::StationLink::clientClass(), core::RestoreClientMessage);
}
