// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "core/officelocks.h"
#include "core/platform.h"
#include "core/stationlink.h"
#include "formshowjieguo.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/taskstrip.h"
#include "net/service.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using gui::Dialogs;
using namespace Qt::StringLiterals;

namespace sheettask {

namespace {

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
    : gui::TaskWindow({.windowClass = core::StationLink::sheetTaskClass(),
                       .title = u"Excel考试"_s,
                       .pos = QPoint(266, 387),
                       .notHandedIn = u"还没有交卷,请先交卷 "_s,
                       // The hand-in page is painted once more before the window goes.
                       .paintBeforeClose = true},
                      commandLine, parent)
{
    // Two pages without tabs: only the program turns them.
    Tpagecantrol = new QStackedWidget(this);
    Tpagecantrol->setObjectName(u"Tpagecantrol"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tpagecantrol);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(u"TabSheet1"_s);
    Strip->setEndExamGeometry(QRect(377, 8, 77, 23));
    Strip->setInstructionPos(QPoint(10, 8));
    auto* page1 = new QVBoxLayout(TabSheet1);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->addWidget(Strip);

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

void FormMain::readClassroom(const QJsonObject& classroom)
{
    Grade = net::text(classroom, u"nowgrade"_s);
    ClassName = net::text(classroom, u"nowClass"_s);
}

QStringList FormMain::readTasks()
{
    m_tasks = tasksFromReply(gui::request(u"sheettasks"_s));
    ProgressBar1->setRange(0, int(m_tasks.size()));
    QStringList titles;
    for (const core::SheetTask& t : std::as_const(m_tasks))
        titles.append(t.qtitle);
    return titles;
}

// The student's workbooks go into the work folder. The models never reach this machine: the
// teacher's side grades.
bool FormMain::prepareWorkFolder()
{
    if (!enterWorkFolder())
        return true;
    QString error;
    if (!writeStudentWorkbooks(m_tasks, WorkFolderPath, &error))
        Dialogs::error(this, error);
    return true;
}

QString FormMain::openSpreadsheet() const
{
    for (const core::SheetTask& t : m_tasks) {
        const QString path = workbookPath(WorkFolderPath, t.testFileName);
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
    formShowJieGuo->MarkId = MarkId;
    // A hand-in still waiting for the service is the one the student made: it is tried again.
    if (formShowJieGuo->handInPending())
        formShowJieGuo->retry();
    else
        formShowJieGuo->handIn(readStudentWorkbooks(m_tasks, WorkFolderPath));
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

} // namespace sheettask
