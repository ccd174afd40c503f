// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/resultwindow.h"
#include "handin.h"

#include <QStringList>
#include <QTimer>

namespace net {
class RetryingRequest;
}

namespace sheettask {

// The result window: sends the student's hand-in to the exam service, then waits for the
// teacher's side to grade it and shows the lines that grading stored, asking the service every
// 2 s. A hand-in the service cannot take yet is tried again on a timer under the same token;
// the lines say what is happening. The window never waits on the service.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the hand-in.
    QString MarkId;

    // A new hand-in of these workbooks under a fresh token; its first try starts at once.
    void handIn(const core::StudentBooks& books);
    // The hand-in stored, waiting to be stored, or none (never begun, or refused).
    bool handInStored() const { return m_stored; }
    // The try of the hand-in that was just sent is still on its way.
    bool handInTrying() const;
    bool handInPending() const { return m_write && !m_stored && !m_refused; }
    // Tries a waiting hand-in again at once: pressing "完成交卷" again.
    void retry();
    // The service's refusal of the last hand-in; empty when it was not refused.
    QString refusal() const { return m_refusal; }

    bool resultShown() const { return m_resultShown; }
    int TotalScore = 0;
    QString token() const { return m_token; }

signals:
    // The service has the hand-in, perhaps long after the window was closed.
    void handInSaved();

protected:
    void FormShow() override;

private:
    void startWrite();
    void checkResult();
    void showResult(const HandInResult& result);

    QString m_token;
    QJsonObject m_request;
    net::RetryingRequest* m_write = nullptr;
    QTimer m_poll;
    bool m_stored = false;
    bool m_refused = false;
    bool m_resultShown = false;
    bool m_checking = false; // a look for the result is on its way
    QString m_refusal;
};

} // namespace sheettask
