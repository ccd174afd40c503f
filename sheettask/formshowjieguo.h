// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/resultwindow.h"
#include "handin.h"
#include "sheetgrading.h"

#include <QSqlDriver>
#include <QStringList>
#include <QTimer>

namespace core {
class RetryingWrite;
}

namespace sheettask {

// The result window: stores the student's hand-in, then waits for the teacher's side to grade
// it and shows the lines that grading stored. A hand-in the server cannot take yet (the
// connection is lost) is tried again on a timer; the lines say what is happening. The result
// arrives by the server's notice (PostgreSQL) or by asking every 2 s.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the hand-in.
    QString ClassroomKey;
    QString MarkId;

    // A new hand-in of these workbooks under a fresh token; the first try to store it runs at
    // once and has told its outcome when this returns.
    void handIn(const StudentBooks& books);
    // The hand-in stored, waiting to be stored, or none (never begun, or refused).
    bool handInStored() const { return m_stored; }
    // The try of the hand-in that was just sent is still on its way.
    bool handInTrying() const;
    bool handInPending() const { return m_write && !m_stored && !m_refused; }
    // Tries a waiting hand-in again at once: pressing "完成交卷" again.
    void retry();
    // The server's refusal of the last hand-in; empty when it was not refused.
    QString refusal() const { return m_refusal; }

    bool resultShown() const { return m_resultShown; }
    int TotalScore = 0;
    QString token() const { return m_token; }

signals:
    // The hand-in is in the database, perhaps long after the window was closed.
    void handInSaved();

protected:
    void FormShow() override;

private:
    void startWrite();
    void waitForResult();
    void checkResult();
    void showResult(const HandInResult& result);
    void notice(const QString& name, QSqlDriver::NotificationSource source,
                const QVariant& payload);

    QString m_token;
    StudentBooks m_books;
    core::RetryingWrite* m_write = nullptr;
    QTimer m_poll;
    bool m_stored = false;
    bool m_refused = false;
    bool m_resultShown = false;
    bool m_checking = false; // a look for the result is on its way
    QString m_refusal;
};

} // namespace sheettask
