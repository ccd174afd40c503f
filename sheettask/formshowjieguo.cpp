// SPDX-License-Identifier: GPL-3.0-or-later
#include "formshowjieguo.h"

#include "core/database.h"
#include "core/dbworker.h"
#include "core/retryingwrite.h"
#include "handin.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace sheettask {

namespace {

constexpr int kRetryMs = 5000;
constexpr int kPollMs = 2000;
const QString kGradedNotice = u"sheet_graded"_s;

} // namespace

FormShowJieGuo::FormShowJieGuo(QWidget* parent)
    : gui::ResultWindow({QSize(694, 456), 14, u"判卷结果如下"_s, QRect(252, 9, 130, 25)}, parent)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FormShowJieGuo::checkResult);
}

FormShowJieGuo::~FormShowJieGuo() = default;

void FormShowJieGuo::handIn(const StudentBooks& books)
{
    delete m_write;
    m_write = nullptr;
    m_token = newHandInToken();
    m_books = books;
    m_stored = m_refused = m_resultShown = false;
    m_refusal.clear();
    startWrite();
}

void FormShowJieGuo::retry()
{
    if (handInPending())
        startWrite();
}

bool FormShowJieGuo::handInTrying() const
{
    return m_write && m_write->isTrying();
}

void FormShowJieGuo::startWrite()
{
    // A fresh write tries at once; the token keeps a second try from storing twice.
    delete m_write;
    m_write = new core::RetryingWrite(handInWrite(m_token, MarkId, ClassroomKey, m_books), this);
    m_write->setRetryInterval(kRetryMs, kRetryMs);
    connect(m_write, &core::RetryingWrite::stored, this, [this] {
        m_stored = true;
        m_lines = {QString(), QString(), u"   已交卷，正在评分……"_s};
        showLines();
        waitForResult();
        emit handInSaved();
    });
    connect(m_write, &core::RetryingWrite::waiting, this, [this](const QString& reason) {
        m_lines = {QString(), QString(),
                   u"   答卷还没有保存到服务器，正在自动重试：%1"_s.arg(reason),
                   u"   请不要关机。答卷保存以后考试自动结束；也可以关闭本窗口，"
                   u"稍后再点“完成交卷”。"_s};
        showLines();
    });
    // The server refused the hand-in itself: trying again would not help.
    connect(m_write, &core::RetryingWrite::failed, this, [this](const QString& text) {
        m_refused = true;
        m_refusal = text;
        m_lines = {QString(), QString(), u"   答卷没有保存到服务器：%1"_s.arg(text),
                   u"   还没有交卷。请关闭本窗口，再点“完成交卷”。"_s};
        showLines();
    });
    m_write->start();
}

void FormShowJieGuo::FormShow()
{
    showLines();
}

void FormShowJieGuo::waitForResult()
{
    // Listened for on the worker's connection; the notice comes over to this window's thread.
    const QPointer<FormShowJieGuo> self(this);
    core::worker::post(this, [self] {
        if (core::db::backend() != core::Backend::Postgres)
            return;
        QSqlDriver* driver = core::db::connection().driver();
        if (driver && (driver->subscribedToNotifications().contains(kGradedNotice) ||
                       driver->subscribeToNotification(kGradedNotice))) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, driver] {
                if (self)
                    connect(driver, &QSqlDriver::notification, self, &FormShowJieGuo::notice,
                            Qt::UniqueConnection);
            });
        }
    });
    m_poll.start();
    checkResult();
}

void FormShowJieGuo::notice(const QString& name, QSqlDriver::NotificationSource,
                            const QVariant& payload)
{
    if (name == kGradedNotice && payload.toString().compare(m_token, Qt::CaseInsensitive) == 0)
        checkResult();
}

void FormShowJieGuo::checkResult()
{
    if (m_resultShown || !m_stored || m_checking)
        return;
    m_checking = true;
    auto result = std::make_shared<std::optional<HandInResult>>();
    core::worker::post(
        this, [token = m_token, result] { *result = readHandInResult(token); },
        [this, result](std::exception_ptr) {
            // A failure: the server is away, asked again at the next turn.
            m_checking = false;
            if (*result && !m_resultShown)
                showResult(**result);
        });
}

void FormShowJieGuo::showResult(const HandInResult& result)
{
    m_poll.stop();
    m_resultShown = true;
    TotalScore = result.total;
    m_lines = result.lines.split(u'\n');
    showLines();
}

} // namespace sheettask
