// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "answerjournal.h"
#include "core/sql.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

namespace client {

// The theory answers on their way to the database. Every answer is written to the journal
// first, then sent to the database worker (core/dbworker.h) at once, one at a time; one that does
// not arrive stays here (the latest per question only) and is tried again on a timer until it does.
// The queue belongs to the process, not to a paper: closing or destroying a paper drops nothing.
//
// The process's queue is AnswerQueue::instance(), created on first use as a child of the
// application object and so destroyed only with it. The main window can ask it for
// pending() and watch pendingChanged(int) before it lets the program end; what is still
// waiting then is replayed from the journal when the paper of that student and exam is next
// opened.
class AnswerQueue : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        QString studentId;
        QString examName;
        QString eid;
        bool fillIn = false; // QAnswertiankong with four values, else QAnswer with one
        QVariantList values; // a null QVariant is written as NULL
    };

    explicit AnswerQueue(QObject* parent = nullptr);
    ~AnswerQueue() override;

    static AnswerQueue* instance();

    // Journals the answer, then stores it, or keeps it when the database cannot be reached.
    void submit(const Answer& answer);
    // At the start of a paper: takes in what the journal of this student and exam still
    // holds from an earlier run and tries to store it.
    void resume(const QString& studentId, const QString& examName);
    // The answer of a question that still waits for the database.
    std::optional<Answer> waiting(const QString& studentId, const QString& examName,
                                  const QString& eid) const;

    // Every answer of this student and exam still on its way, by eid.
    QHash<QString, Answer> waitingFor(const QString& studentId, const QString& examName) const;

    int pending() const { return int(m_waiting.size()); }
    void setRetryInterval(int ms) { m_timer.setInterval(ms); }

public slots:
    // Tries every waiting answer once, oldest first.
    void retry();

signals:
    void pendingChanged(int count);
    // The latest answer to a question reached the server; `tries` counts the writes it took.
    void delivered(const AnswerQueue::Answer& answer, int tries);
    // The server refused the answer (the student is logged in on another computer and the
    // like): it is not stored and not tried again. `text` says why.
    void refused(const AnswerQueue::Answer& answer, const QString& text);

private:
    struct Waiting
    {
        quint64 seq = 0;
        Answer answer;
        int tries = 0;
    };
    using Key = std::pair<QString, QString>; // student, exam

    AnswerJournal& journal(const QString& studentId, const QString& examName);
    enum class Outcome { Stored, Lost, Failed, Refused };
    struct Statements; // used on the worker only
    struct Written
    {
        Outcome outcome = Outcome::Failed;
        QString text;
    };
    // Writes one answer (on the worker).
    static Written store(Statements& st, const Answer& a);
    // Sends the oldest answer not yet tried in this round, unless one is on its way.
    void pump();
    void written(const QString& eidKey, quint64 seq, const Answer& answer, const Written& result);
    void stored(const QString& eidKey, quint64 seq);
    void changed(int before);

    std::shared_ptr<Statements> m_statements;
    std::map<Key, std::unique_ptr<AnswerJournal>> m_journals;
    QHash<QString, Waiting> m_waiting; // by student, exam and eid
    QSet<QString> m_failedThisRound;   // refused for a reason other than a lost connection
    quint64 m_seq = 0;
    bool m_unreachable = false; // the last write found the server out of reach
    bool m_sending = false;     // one answer is on its way
    QString m_lastError;        // said once, not at every retry
    QTimer m_timer;
};

} // namespace client
