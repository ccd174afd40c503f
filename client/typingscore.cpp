// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingscore.h"

#include "gui/dialogs.h"
#include "typingdata.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiSubWindow>

namespace client {

namespace {

// Closes a test window, and the frame's sub-window around it when it has one.
void closeWindow(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

} // namespace

TypingScore::TypingScore(QWidget* window, QLabel* status, TypingHost host)
    : QObject(window), m_window(window), m_status(status), m_host(host)
{
}

void TypingScore::store(const QJsonObject& request, const QString& message, const QString& caption)
{
    m_message = message;
    m_withScore = !caption.isEmpty();
    m_saving = true;
    // The request belongs to the application: should the test window be torn down while the
    // service is away, the record is still sent, and the caption still follows.
    auto* write = new net::RetryingRequest(QStringLiteral("typing/record"), request,
                                           QCoreApplication::instance());
    m_write = write;
    connect(write, &net::RetryingRequest::stored, write, &QObject::deleteLater);
    connect(write, &net::RetryingRequest::failed, write, &QObject::deleteLater);
    if (!caption.isEmpty() && m_host.button) {
        QAbstractButton* button = m_host.button;
        connect(write, &net::RetryingRequest::stored, button,
                [button, caption](const QJsonObject& reply) {
                    button->setText(caption + QString::number(scoreFromReply(reply)) +
                                    QStringLiteral("分"));
                });
    }
    connect(write, &net::RetryingRequest::stored, this, &TypingScore::stored);
    connect(write, &net::RetryingRequest::waiting, this,
            [this](const QString&, int attempts) { waiting(attempts); });
    connect(write, &net::RetryingRequest::failed, this, &TypingScore::failed);
    write->start();
}

void TypingScore::stored(const QJsonObject& reply)
{
    m_saving = false;
    m_status->hide();
    if (m_withScore)
        m_message += QString::number(scoreFromReply(reply));
    gui::Dialogs::notice(m_window, m_message);
    closeWindow(m_window);
}

void TypingScore::waiting(int attempts)
{
    m_status->setText(ended() +
                      QStringLiteral("\n与服务器的连接断开了，成绩还没有保存。"
                                     "系统正在自动重试（第%1次），请不要关闭本窗口。")
                          .arg(attempts));
    m_status->show();
    m_status->raise();
}

void TypingScore::failed(const QString& text)
{
    m_saving = false;
    m_status->hide();
    gui::Dialogs::error(m_window, text);
    gui::Dialogs::notice(m_window, ended() + QStringLiteral("\n\n成绩没有保存，请告诉老师。"));
    closeWindow(m_window);
}

// Before the service has graded the record there is no score to tell.
QString TypingScore::ended() const
{
    return m_withScore ? QStringLiteral("打字考试结束了。") : m_message.trimmed();
}

} // namespace client
