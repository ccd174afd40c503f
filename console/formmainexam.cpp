// The exam buttons of the console: configure, choose the class, permit login, begin, end.
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "gui/busywindow.h"
#include "gui/guard.h"
#include "theory.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using console::ExamStage;
using gui::Dialogs;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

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
    console::PermitLogin plan{session.ClassroomKey, session.CurExam,  session.CurLilunSet,
                              session.CurGrade,     session.CurClass, false};
    QList<qint64> students;
    bool retake = false;
    if (!gui::guarded(this, [&] {
            students = console::classStudents(plan.grade, plan.cls);
            if (!students.isEmpty())
                retake = console::classHasMarks(plan.grade, plan.cls, plan.examName);
        }))
        return;
    if (students.isEmpty()) {
        Dialogs::refuse(this, s("还没有选择学生"));
        return;
    }
    if (retake) {
        if (!Dialogs::confirm(
                this, s("本班已经考过这张试卷,是否要重考一次,重考会清除以前考试成绩？？？")))
            return;
        plan.clearOld = true;
    }
    bool created = false;
    {
        BusyConsole busy(this, &m_busy);
        m_progressClock.invalidate();
        ProgressBarMain->setMaximum(int(students.size()));
        created = gui::guarded(this, [&] {
            console::permitLogin(plan, students, m_eorder,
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
    if (!gui::guarded(this, [this] { console::beginExam(session.ClassroomKey); }))
        return;
    applyStage(ExamStage::Begun);
}

void FormMain::BitBtnEndExamClick()
{
    TimerShow->stop();
    QList<qint64> sids;
    for (const core::Record& rec : std::as_const(m_gridRows))
        sids.append(rec.value(QStringLiteral("sid")).toLongLong());
    bool graded = false;
    {
        BusyConsole busy(this, &m_busy);
        m_progressClock.invalidate();
        graded = gui::guarded(this, [&] {
            console::gradeStudents(sids, session.CurExam, [this](qint64 done, qint64 total) {
                showProgress(done, total);
            });
        });
        ProgressBarMain->setValue(0);
    }
    if (!graded)
        return;
    applyStage(ExamStage::Ended);
    if (!gui::guarded(this, [this] { console::endExam(session.ClassroomKey); }))
        return;
    RefreshGrid();
}
