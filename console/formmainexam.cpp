// SPDX-License-Identifier: GPL-3.0-or-later
// The exam buttons of the console: configure, choose the class, permit login, begin, end.
#include "admin/theory.h"
#include "core/text.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "gui/busywindow.h"
#include "gui/guard.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace console {

using admin::ExamStage;
using core::s;
using gui::Dialogs;

namespace {

// Marks the console busy for the timer and the buttons while an exam is created or graded.
class BusyConsole
{
public:
    BusyConsole(QWidget* window, bool* flag) : m_window(window), m_flag(flag) { *m_flag = true; }
    ~BusyConsole() { *m_flag = false; }
    BusyConsole(const BusyConsole&) = delete;
    BusyConsole& operator=(const BusyConsole&) = delete;

private:
    gui::BusyWindow m_window;
    bool* m_flag;
};

} // namespace

void FormMain::showProgress(qint64 done, qint64 total)
{
    // Repainting for every row would cost more than writing it.
    if (m_progressClock.isValid() && m_progressClock.elapsed() < 40 && done < total)
        return;
    m_progressClock.start();
    ProgressBarMain->setMaximum(int(std::max<qint64>(total, 1)));
    ProgressBarMain->setValue(int(std::min(done, total)));
    QCoreApplication::processEvents();
}

void FormMain::BitBtnAddQuestionClick()
{
    formChooseQuestion->exec();
    session.CurLilunSet = formChooseQuestion->ChosenLilun;
    session.CurExam = formChooseQuestion->ChosenExam;
    showCurrentSet();
}

void FormMain::showCurrentSet()
{
    setWindowTitle(session.CurLilunSet.isEmpty() ? s("考试系统")
                                                 : s("当前测试:--->    ") + session.CurLilunSet);
}

void FormMain::BitBtnAddstudentsClick()
{
    formChooseStudents->exec();
    session.CurGrade = formChooseStudents->ChosenGrade;
    session.CurClass = session.CurGrade.isEmpty() ? QString() : formChooseStudents->ChosenClass;
    RefreshGrid();
}

void FormMain::BitBtnprepareClick()
{
    // Without an exam name every student's paper would be empty and graded 0 at the end.
    if (session.CurExam.trimmed().isEmpty()) {
        Dialogs::refuse(this, s("还没有选择试题，请先点“选择试题”"));
        return;
    }
    admin::PermitLogin plan{session.ClassroomKey, session.CurExam,  session.CurLilunSet,
                            session.CurGrade,     session.CurClass, false};
    QList<qint64> students;
    bool retake = false;
    if (!gui::guarded(this, [&] {
            students = admin::classStudents(plan.grade, plan.cls);
            if (!students.isEmpty())
                retake = admin::classHasMarks(plan.grade, plan.cls, plan.examName);
        }))
        return;
    if (students.isEmpty()) {
        Dialogs::refuse(this, s("还没有选择学生"));
        return;
    }
    if (retake) {
        // Yes wipes the class's scores and answers: a stray Enter must not.
        if (!Dialogs::confirm(this,
                              s("本班已经考过这张试卷,是否要重考一次,重考会清除以前考试成绩？？？"),
                              Dialogs::DefaultNo))
            return;
        plan.clearOld = true;
    }
    bool created = false;
    {
        BusyConsole busy(this, &m_busy);
        m_progressClock.invalidate();
        ProgressBarMain->setMaximum(int(students.size()));
        created = gui::guarded(this, [&] {
            admin::permitLogin(plan, students, m_eorder,
                               [this](qint64 done, qint64 total) { showProgress(done, total); });
        });
        ProgressBarMain->setValue(0);
    }
    if (!created)
        return;
    applyStage(ExamStage::LoginPermitted);
    RefreshGrid();
}

void FormMain::BitBtnBeginClick()
{
    TimerShow->start();
    if (!gui::guarded(this, [this] { admin::beginExam(session.ClassroomKey); }))
        return;
    applyStage(ExamStage::Begun);
}

void FormMain::BitBtnEndExamClick()
{
    TimerShow->stop();
    // Grade exactly the students the grid shows: read it afresh, so a refresh that failed
    // earlier cannot leave the grading with a list the teacher no longer sees.
    gui::ErrorWords failure;
    if (!loadGrid(&failure)) {
        m_gridFailing = true;
        Dialogs::error(this, failure.text, failure.details);
        TimerShow->start();
        return;
    }
    m_gridFailing = false;
    const QList<qint64> sids = admin::studentsToGrade(m_gridRows);
    bool ended = false;
    {
        BusyConsole busy(this, &m_busy);
        m_progressClock.invalidate();
        ended = gui::guarded(this, [&] {
            admin::endExam(session.ClassroomKey, sids, session.CurExam,
                           [this](qint64 done, qint64 total) { showProgress(done, total); });
        });
        ProgressBarMain->setValue(0);
    }
    if (!ended) {
        // The exam is still open in the lab: keep the grid live.
        TimerShow->start();
        return;
    }
    applyStage(ExamStage::Ended);
    RefreshGrid();
}

} // namespace console
