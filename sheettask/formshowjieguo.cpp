// SPDX-License-Identifier: GPL-3.0-or-later
#include "formshowjieguo.h"

#include "net/retryingrequest.h"
#include "net/service.h"

using namespace Qt::StringLiterals;

namespace sheettask {

namespace {

constexpr int kRetryMs = 5000;
constexpr int kPollMs = 2000;

} // namespace

FormShowJieGuo::FormShowJieGuo(QWidget* parent)
    : gui::ResultWindow({QSize(694, 456), 14, u"判卷结果如下"_s, QRect(252, 9, 130, 25)}, parent)
{
    // The timer is only prepared here. It starts once a hand-in is stored, and showResult or a new
    // handIn stops it.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FormShowJieGuo::checkResult);
}

FormShowJieGuo::~FormShowJieGuo() = default;

// Starts a new hand-in under a new token. MarkId must be set before the call, since it is encoded
// into the request here.
void FormShowJieGuo::handIn(const core::StudentBooks& books)
{
    // The earlier request goes first, so that its signals can no longer change the state reset
    // below.
    delete m_write;
    m_write = nullptr;
    m_poll.stop();
    m_token = newHandInToken();
    // Encoded once: a retry sends the very same hand-in.
    m_request = handInRequest(MarkId, m_token, books);
    m_stored = m_refused = m_resultShown = false;
    m_refusal.clear();
    startWrite();
}

// Sends the kept m_request again under its old token, at once instead of at the next 5-second
// retry. Without a pending hand-in it does nothing.
void FormShowJieGuo::retry()
{
    if (handInPending())
        startWrite();
}

bool FormShowJieGuo::handInTrying() const
{
    // m_write is null until the first handIn, which counts as not trying.
    return m_write && m_write->isTrying();
}

void FormShowJieGuo::startWrite()
{
    // A fresh request tries at once; the token makes the service store a repeat only once.
    delete m_write;
    m_write = new net::RetryingRequest(u"handin"_s, m_request, this);
    m_write->setRetryInterval(kRetryMs, kRetryMs);
    connect(m_write, &net::RetryingRequest::stored, this, [this] {
        // Set before checkResult is called, which returns at once while m_stored is false.
        m_stored = true;
        m_lines = {QString(), QString(), u"   已交卷，正在评分……"_s};
        showLines();
        m_poll.start();
        // Asked directly, because the timer's first tick comes only after 2 seconds.
        checkResult();
        emit handInSaved();
    });
    connect(m_write, &net::RetryingRequest::waiting, this, [this](const QString& reason) {
        m_lines = {QString(), QString(),
                   u"   答卷还没有保存到服务器，正在自动重试：%1"_s.arg(reason),
                   u"   请不要关机。答卷保存以后考试自动结束；也可以关闭本窗口，"
                   u"稍后再点“完成交卷”。"_s};
        showLines();
    });
    // The service refused the hand-in itself: trying again would not help.
    connect(m_write, &net::RetryingRequest::failed, this, [this](const QString& text) {
        m_refused = true;
        // FormMain reads this text after the first try: when it is not empty, it goes back to the
        // task page without opening this window.
        m_refusal = text;
        m_lines = {QString(), QString(), u"   答卷没有保存到服务器：%1"_s.arg(text),
                   u"   还没有交卷。请关闭本窗口，再点“完成交卷”。"_s};
        showLines();
    });
    // Started only after the three signals are connected, so that no outcome is missed.
    m_write->start();
}

void FormShowJieGuo::FormShow()
{
    // Shows whatever m_lines holds by now, as the hand-in may have moved on before the window
    // opened.
    showLines();
}

void FormShowJieGuo::checkResult()
{
    // m_checking keeps a single question under way: if a reply takes 5 seconds, the ticks at 2 and
    // 4 seconds pass without asking again.
    if (m_resultShown || !m_stored || m_checking)
        return;
    m_checking = true;
    net::Service::instance().post(u"handin/result"_s, handInResultRequest(m_token), this,
                                  [this](const net::Result& reply) {
                                      // Not there, or not yet: asked again at the next turn.
                                      m_checking = false;
                                      if (!reply.ok() || m_resultShown)
                                          return;
                                      // Without a result in the reply nothing changes, and the
                                      // running timer asks again.
                                      if (const auto result = handInResultFrom(reply.body))
                                          showResult(*result);
                                  });
}

void FormShowJieGuo::showResult(const HandInResult& result)
{
    // The result is final for this hand-in: polling ends, and m_resultShown blocks further checks
    // until handIn clears it.
    m_poll.stop();
    m_resultShown = true;
    TotalScore = result.total;
    m_lines = result.lines.split(u'\n');
    showLines();
}

} // namespace sheettask
