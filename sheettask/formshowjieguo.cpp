#include "formshowjieguo.h"

#include "core/retryingwrite.h"
#include "gui/guard.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRetryMs = 5000;

} // namespace

FormShowJieGuo::FormShowJieGuo(QWidget* parent)
    : gui::ResultWindow({QSize(694, 456), 14, u"判卷结果如下"_s, QRect(252, 9, 130, 25)}, parent)
{
}

FormShowJieGuo::~FormShowJieGuo() = default;

void FormShowJieGuo::FormShow()
{
    if (!m_graded)
        grade();
    if (m_graded && !m_stored)
        storeScore();
}

void FormShowJieGuo::grade()
{
    Memo->clear();
    if (!gui::guarded(this, [&] { m_tasks = sheettask::readSheetTasks(ClassroomKey); })) {
        Memo->setPlainText(u"\n\n   没有读到试题，还没有判卷，成绩没有保存。\n"
                           u"   请关闭本窗口，稍后再点“完成交卷”。"_s);
        return;
    }
    m_result = sheettask::gradeSheetTasks(m_tasks, WorkFolder, advance, prepared);
    TotalScore = m_result.total;
    m_graded = true;
    showLines();
}

void FormShowJieGuo::storeScore()
{
    // A fresh write tries at once: showing the window again is the student's "try now".
    delete m_write;
    m_write = new core::RetryingWrite(
        sheettask::resultWrite(m_tasks, m_result, {MarkId, StudentId, Grade, ClassName}), this);
    m_write->setRetryInterval(kRetryMs, kRetryMs);
    connect(m_write, &core::RetryingWrite::stored, this, [this] {
        m_stored = true;
        if (troubled())
            showLines({QString(), u"   成绩已经保存。"_s});
        emit scoreSaved();
    });
    reportTrouble(m_write);
    m_write->start();
}

void FormShowJieGuo::showLines(const QStringList& more)
{
    Memo->setPlainText((m_result.lines + more).join(u'\n'));
}
