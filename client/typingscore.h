// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/retryingrequest.h"
#include "typinghost.h"
#include "rules/typingrules.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace client {

// How a typing test ends: its record goes to the exam service, which grades and stores it,
// and the student is told the score it sent back; then the window closes. While the service
// is out of reach the record is kept and sent again until it is stored; the window stays open
// meanwhile and says so, and tells the end only once it is true.
class TypingScore : public QObject
{
    Q_OBJECT
public:
    TypingScore(QWidget* window, QLabel* status, TypingHost host);

    // Sends the record (`typing/record`, service/API.md). Once it is stored the box shows
    // `message`, and the host button's caption becomes `caption`, each followed by the score
    // the service gave when `caption` is not empty (the cheating rule's box has no score).
    void store(const QJsonObject& request, const QString& message, const QString& caption);
    bool saving() const { return m_saving; }
    // The request under way, while it is.
    net::RetryingRequest* write() const { return m_write; }

private:
    void stored(const QJsonObject& reply);
    void waiting(int attempts);
    QString ended() const;
    void failed(const QString& text);

    QWidget* m_window;
    QLabel* m_status;
    TypingHost m_host;
    QPointer<net::RetryingRequest> m_write;
    QString m_message;
    bool m_withScore = false;
    bool m_saving = false;
};

} // namespace client
