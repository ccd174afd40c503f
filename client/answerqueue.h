// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "answerjournal.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <optional>
#include <set>

namespace client {

// The theory answers on their way to the exam service. Every answer goes to the journal first,
// on the journal's own thread (JournalThread); once it is on the disk it is sent to the
// service (`answer`), one request at a time: what waited meanwhile for the same student goes
// together (`answers`). One that does not arrive stays here (the latest per question only) and
// is sent again on a timer until it does. The queue belongs to the process,
// not to a paper: closing or destroying a paper drops nothing.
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
        bool fillIn = false; // four values, else one
        QVariantList values; // a null QVariant is sent as null
    };

    explicit AnswerQueue(QObject* parent = nullptr);
    // Finishes the journal's writes first.
    ~AnswerQueue() override;

    static AnswerQueue* instance();

    // Journals the answer, then sends it once it is on the disk; keeps it while the service
    // cannot be reached.
    void submit(const Answer& answer);
    // At the start of a paper: takes in what the journal of this student and exam still
    // holds from an earlier run and tries to store it.
    void resume(const QString& studentId, const QString& examName);
    // The answer of a question that still waits for the service.
    std::optional<Answer> waiting(const QString& studentId, const QString& examName,
                                  const QString& eid) const;

    // Every answer of this student and exam still on its way, by eid.
    QHash<QString, Answer> waitingFor(const QString& studentId, const QString& examName) const;

    int pending() const { return int(m_waiting.size()); }
    void setRetryInterval(int ms) { m_timer.setInterval(ms); }
    // Returns once every answer given so far is in the journal (tests, the end of a run).
    void flushJournal();

    // The body of `answer` for one answer.
    static QJsonObject request(const Answer& answer);

public slots:
    // Tries every waiting answer once, oldest first.
    void retry();

signals:
    void pendingChanged(int count);
    // An answer is on its way to the service (it is in the journal by now).
    void sending(const AnswerQueue::Answer& answer);
    // The latest answer to a question reached the service; `tries` counts the sends it took.
    void delivered(const AnswerQueue::Answer& answer, int tries);
    // The service refused the answer (the student is logged in on another computer, the exam
    // is closed and the like): it is not stored and not tried again. `text` says why.
    void refused(const AnswerQueue::Answer& answer, const QString& text);

private:
    struct Waiting
    {
        quint64 seq = 0;
        Answer answer;
        int tries = 0;
    };
    using Key = std::pair<QString, QString>; // student, exam

    // Takes in what an earlier run left in the journal of this student and exam, once.
    void open(const QString& studentId, const QString& examName);
    // Sends the oldest answers that are on the disk, unless a request is on its way.
    void pump();
    void journalled(quint64 upTo);
    void stored(const QString& key, quint64 seq);
    void changed(int before);

    std::set<Key> m_opened;
    QHash<QString, Waiting> m_waiting; // by student, exam and eid
    quint64 m_seq = 0;
    quint64 m_onDisk = 0;       // every answer up to this number is in the journal
    bool m_unreachable = false; // the last send found no service
    bool m_sending = false;     // one answer is on its way
    QDeadlineTimer m_busyUntil; // a busy service asked for a pause
    QString m_lastError;        // said once, not at every retry
    QTimer m_timer;
    QTimer m_backOff;
    QTimer m_soon; // a service whose database is away: asked again before the timer
    std::unique_ptr<JournalThread> m_journal;
};

} // namespace client
