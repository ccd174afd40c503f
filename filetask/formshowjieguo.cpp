// SPDX-License-Identifier: GPL-3.0-or-later
#include "formshowjieguo.h"

#include "core/retryingwrite.h"
#include "filedata.h"
#include "filerules.h"
#include "gui/await.h"
#include "gui/guard.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace filetask {

FormShowJieGuo::FormShowJieGuo(QWidget* parent)
    : gui::ResultWindow(
          {QSize(711, 466), 16, u"判卷结果如下,请注意你未得分题目"_s, QRect(204, 9, 330, 25)},
          parent)
{
}

FormShowJieGuo::~FormShowJieGuo() = default;

void FormShowJieGuo::FormShow()
{
    if (!m_graded)
        grade();
    if (m_graded && !m_stored) {
        storeScore();
        gui::settle([this] { return scoreTrying(); });
    }
}

bool FormShowJieGuo::scoreTrying() const
{
    return m_write && m_write->isTrying();
}

void FormShowJieGuo::grade()
{
    Memo->clear();
    QList<WinTask> tasks;
    if (!gui::guarded(this, [&] { gui::await([&] { tasks = readTasks(ClassroomKey); }); })) {
        Memo->setPlainText(u"\n\n   没有读到试题，还没有判卷，成绩没有保存。\n"
                           u"   请关闭本窗口，稍后再点“完成交卷”。"_s);
        return;
    }
    const Grading result = gradeWorkFolder(tasks, WorkFolder);
    m_lines = result.lines;
    TotalScore = result.total;
    m_graded = true;
    showLines();
}

void FormShowJieGuo::storeScore()
{
    // A fresh write tries at once: showing the window again is the student's "try now".
    delete m_write;
    m_write = new core::RetryingWrite(markScoreSql(), scoreParams(MarkId, TotalScore), this);
    connect(m_write, &core::RetryingWrite::stored, this, [this] {
        m_stored = true;
        if (troubled())
            showLines({QString(), u"   成绩已经保存。"_s});
        else
            showLines();
        emit scoreSaved();
    });
    reportTrouble(m_write);
    m_write->start();
}

} // namespace filetask
