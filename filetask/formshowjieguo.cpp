// SPDX-License-Identifier: GPL-3.0-or-later
#include "formshowjieguo.h"

#include "filedata.h"
#include "gui/await.h"
#include "net/retryingrequest.h"

#include <QJsonObject>
#include <QThread>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace filetask {

FormShowJieGuo::FormShowJieGuo(QWidget* parent)
    : gui::ResultWindow(
          {QSize(711, 466), 16, u"判卷结果如下,请注意你未得分题目"_s, QRect(204, 9, 330, 25)},
          parent)
{
}

FormShowJieGuo::~FormShowJieGuo()
{
    if (m_lister)
        m_lister->wait();
}

void FormShowJieGuo::FormShow()
{
    if (m_stored || m_lister)
        return;
    if (!m_token.isEmpty()) {
        handIn();
        gui::settle([this] { return scoreTrying(); });
        return;
    }
    m_lines = QStringList{QString(), QString(), u"   正在判卷，请稍候……"_s};
    showLines();
    // The disk may be slow or hang: the folder is read beside the window, never on its thread.
    auto listing = std::make_shared<Listing>();
    m_lister = QThread::create([listing, folder = WorkFolder] { *listing = listWorkFolder(folder); });
    connect(m_lister, &QThread::finished, this, [this, listing] {
        m_lister->deleteLater();
        m_lister = nullptr;
        m_listing = *listing;
        m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        handIn();
    });
    m_lister->start();
}

bool FormShowJieGuo::scoreTrying() const
{
    return m_lister || (m_write && m_write->isTrying());
}

void FormShowJieGuo::handIn()
{
    // A fresh request tries at once: showing the window again is the student's "try now". The
    // service takes the same listing (its token) again as the same hand-in.
    delete m_write;
    m_write = new net::RetryingRequest(u"filetest"_s,
                                       fileTestRequest(StudentId, m_token, m_listing), this);
    connect(m_write, &net::RetryingRequest::stored, this, &FormShowJieGuo::gradingArrived);
    // Refused (too many files, the exam closed): the next showing lists the folder anew.
    connect(m_write, &net::RetryingRequest::failed, this, [this] { m_token.clear(); });
    reportTrouble(m_write);
    m_write->start();
}

void FormShowJieGuo::gradingArrived(const QJsonObject& reply)
{
    const Grading result = gradingFromReply(reply);
    m_lines = result.lines;
    TotalScore = result.total;
    m_graded = true;
    m_stored = true;
    if (troubled())
        showLines({QString(), u"   成绩已经保存。"_s});
    else
        showLines();
    emit scoreSaved();
}

} // namespace filetask
