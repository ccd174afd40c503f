// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/retryingrequest.h"
#include "typinghost.h"
#include "typingrules.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace client {

// How a typing test ends: its score is stored and the student told, then the window closes.
// While the service is out of reach the score is kept and sent again until it is stored;
// the window stays open meanwhile and says so, and tells the end only once it is true.
class TypingScore : public QObject
{
    Q_OBJECT
public:
    TypingScore(QWidget* window, QLabel* status, TypingHost host);

    // Sends the score (`score`, service/API.md). `message` is the box shown once it is
    // stored; `caption`, when not empty, becomes the host button's caption then.
    void store(const QJsonObject& request, const QString& message, const QString& caption);
    bool saving() const { return m_saving; }
    // The request under way, while it is.
    net::RetryingRequest* write() const { return m_write; }

private:
    void stored();
    void waiting(int attempts);
    void failed(const QString& text);

    QWidget* m_window;
    QLabel* m_status;
    TypingHost m_host;
    QPointer<net::RetryingRequest> m_write;
    QString m_message;
    bool m_saving = false;
};

} // namespace client
