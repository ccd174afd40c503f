// SPDX-License-Identifier: GPL-3.0-or-later
#include "formshowjieguo.h"

#include "filedata.h"
#include "filerules.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "net/retryingrequest.h"
#include "net/service.h"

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
    if (!m_graded) {
        readTasks();
        return;
    }
    if (!m_stored) {
        storeScore();
        gui::settle([this] { return scoreTrying(); });
    }
}

bool FormShowJieGuo::scoreTrying() const
{
    return m_reading || (m_write && m_write->isTrying());
}

void FormShowJieGuo::readTasks()
{
    if (m_reading)
        return;
    Memo->clear();
    m_reading = true;
    net::Service::instance().post(u"filetasks"_s, {}, this,
                                  [this](const net::Result& reply) { tasksRead(reply); });
}

void FormShowJieGuo::tasksRead(const net::Result& reply)
{
    m_reading = false;
    // Closed meanwhile: the next showing grades the folder as it is then.
    if (!isVisible())
        return;
    if (!reply.ok()) {
        Memo->setPlainText(u"\n\n   没有读到试题，还没有判卷，成绩没有保存。\n"
                           u"   请关闭本窗口，稍后再点“完成交卷”。"_s);
        if (reply.kind == net::Result::Kind::Refused)
            gui::Dialogs::error(this, core::Refused(reply.text));
        else
            gui::Dialogs::error(this, core::ConnectionLost(reply.text));
        return;
    }
    const Grading result = gradeWorkFolder(tasksFromReply(reply.body), WorkFolder);
    m_lines = result.lines;
    TotalScore = result.total;
    m_graded = true;
    showLines();
    storeScore();
}

void FormShowJieGuo::storeScore()
{
    // A fresh request tries at once: showing the window again is the student's "try now". The
    // service takes the same score again as the same write.
    delete m_write;
    m_write = new net::RetryingRequest(u"score"_s, scoreRequest(StudentId, TotalScore), this);
    connect(m_write, &net::RetryingRequest::stored, this, [this] {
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
