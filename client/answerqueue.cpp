// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerqueue.h"

#include "core/dbworker.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace client {

namespace {

constexpr int kRetryMs = 3000;

QString keyOf(const QString& studentId, const QString& examName, const QString& eid)
{
    return studentId + u'\x1f' + examName + u'\x1f' + eid;
}

QString keyOf(const AnswerQueue::Answer& a)
{
    return keyOf(a.studentId, a.examName, a.eid);
}

} // namespace

struct AnswerQueue::Statements
{
    // Both set fixed values, so running one twice after a lost connection is harmless.
    core::Statement QAnswer{QStringLiteral("update exam\nset  studentanswer= :studentanswer\n"
                                           "where eid= :eid and sId= :sId"),
                            core::Repeat::Safe};
    core::Statement QAnswertiankong{
        QStringLiteral("update exam\nset  studentanswer= :studentanswer,studentanswer2= "
                       ":studentanswer2,studentanswer3= :studentanswer3,studentanswer4= "
                       ":studentanswer4\nwhere eid= :eid and sId= :sId"),
        core::Repeat::Safe};
};

AnswerQueue::AnswerQueue(QObject* parent)
    : QObject(parent), m_statements(std::make_shared<Statements>())
{
    m_timer.setInterval(kRetryMs);
    connect(&m_timer, &QTimer::timeout, this, &AnswerQueue::retry);
}

AnswerQueue::~AnswerQueue() = default;

AnswerQueue* AnswerQueue::instance()
{
    static QPointer<AnswerQueue> queue;
    if (!queue)
        queue = new AnswerQueue(QCoreApplication::instance());
    return queue;
}

AnswerJournal& AnswerQueue::journal(const QString& studentId, const QString& examName)
{
    const Key key{studentId, examName};
    auto it = m_journals.find(key);
    if (it != m_journals.end())
        return *it->second;
    auto j = std::make_unique<AnswerJournal>(studentId, examName);
    // What an earlier run left unstored joins the queue before anything new.
    const AnswerJournal::Contents earlier = j->read();
    m_seq = std::max(m_seq, earlier.lastSeq);
    for (const AnswerJournal::Entry& e : earlier.waiting) {
        m_waiting.insert(keyOf(studentId, examName, e.eid),
                         {e.seq, {studentId, examName, e.eid, e.fillIn, e.values}});
    }
    if (earlier.waiting.isEmpty())
        j->clear();
    return *m_journals.emplace(key, std::move(j)).first->second;
}

void AnswerQueue::submit(const Answer& answer)
{
    const int before = pending();
    const quint64 seq = ++m_seq;
    AnswerJournal::Entry e;
    e.seq = seq;
    e.eid = answer.eid;
    e.fillIn = answer.fillIn;
    e.values = answer.values;
    if (!journal(answer.studentId, answer.examName).append(e))
        qWarning("answer journal %s cannot be written",
                 qPrintable(journal(answer.studentId, answer.examName).path()));
    const QString key = keyOf(answer);
    m_waiting.insert(key, {seq, answer});
    m_failedThisRound.remove(key);
    // While the server is out of reach, new answers wait for the timer instead of queueing
    // another connection attempt at every keystroke.
    pump();
    changed(before);
}

void AnswerQueue::resume(const QString& studentId, const QString& examName)
{
    const int before = pending();
    journal(studentId, examName);
    changed(before);
    retry();
}

std::optional<AnswerQueue::Answer>
AnswerQueue::waiting(const QString& studentId, const QString& examName, const QString& eid) const
{
    const auto it = m_waiting.constFind(keyOf(studentId, examName, eid));
    if (it == m_waiting.constEnd())
        return std::nullopt;
    return it->answer;
}

QHash<QString, AnswerQueue::Answer> AnswerQueue::waitingFor(const QString& studentId,
                                                            const QString& examName) const
{
    QHash<QString, Answer> out;
    for (const Waiting& w : m_waiting)
        if (w.answer.studentId == studentId && w.answer.examName == examName)
            out.insert(w.answer.eid, w.answer);
    return out;
}

void AnswerQueue::retry()
{
    m_unreachable = false;
    m_failedThisRound.clear();
    pump();
}

void AnswerQueue::pump()
{
    if (m_sending || m_unreachable)
        return;
    const Waiting* oldest = nullptr;
    QString key;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (m_failedThisRound.contains(it.key()))
            continue;
        if (!oldest || it->seq < oldest->seq) {
            oldest = &*it;
            key = it.key();
        }
    }
    if (!oldest)
        return;
    const Waiting w = *oldest;
    m_sending = true;
    ++m_waiting[key].tries;
    auto result = std::make_shared<Written>();
    core::worker::post(
        this, [st = m_statements, a = w.answer, result] { *result = store(*st, a); },
        [this, key, seq = w.seq, answer = w.answer, result](std::exception_ptr) {
            m_sending = false;
            written(key, seq, answer, *result);
        });
}

AnswerQueue::Written AnswerQueue::store(Statements& st, const Answer& a)
{
    int rows = -1;
    try {
        if (a.fillIn) {
            rows = st.QAnswertiankong.exec({{QStringLiteral("studentanswer"), a.values.value(0)},
                                            {QStringLiteral("studentanswer2"), a.values.value(1)},
                                            {QStringLiteral("studentanswer3"), a.values.value(2)},
                                            {QStringLiteral("studentanswer4"), a.values.value(3)},
                                            {QStringLiteral("eid"), a.eid},
                                            {QStringLiteral("sId"), a.studentId}});
        } else {
            rows = st.QAnswer.exec({{QStringLiteral("studentanswer"), a.values.value(0)},
                                    {QStringLiteral("eid"), a.eid},
                                    {QStringLiteral("sId"), a.studentId}});
        }
    } catch (const core::ConnectionLost& e) {
        return {Outcome::Lost, e.text()};
    } catch (const core::Refused& e) {
        return {Outcome::Refused, e.text()};
    } catch (const core::Failure& e) {
        return {Outcome::Failed, e.text()};
    }
    // No row: the paper's rows were made anew (an answer replayed from an earlier exam's
    // journal); there is nothing left to write it to.
    if (rows == 0)
        qWarning("answer to exam row %s has no row to go to", qPrintable(a.eid));
    return {Outcome::Stored, {}};
}

void AnswerQueue::written(const QString& key, quint64 seq, const Answer& answer,
                          const Written& result)
{
    const int before = pending();
    switch (result.outcome) {
    case Outcome::Lost:
        m_unreachable = true; // the others would only wait for the same server
        break;
    case Outcome::Failed:
        // Kept and tried again like a lost connection: the line on the paper says so.
        if (result.text != m_lastError)
            qWarning("answer not stored yet: %s", qPrintable(result.text));
        m_lastError = result.text;
        m_failedThisRound.insert(key);
        break;
    case Outcome::Stored:
    case Outcome::Refused: {
        m_unreachable = false;
        m_lastError.clear();
        // A refused answer leaves the queue and the journal as a stored one does (the
        // server will refuse it again); the paper tells the student that it was not stored.
        const Waiting current = m_waiting.value(key);
        stored(key, seq);
        if (result.outcome == Outcome::Refused)
            emit refused(answer, result.text);
        else if (current.seq == seq)
            emit delivered(answer, current.tries);
        break;
    }
    }
    pump();
    changed(before);
}

void AnswerQueue::stored(const QString& key, quint64 seq)
{
    const auto it = m_waiting.find(key);
    if (it == m_waiting.end() || it->seq != seq)
        return; // a newer answer to the question came while this one was written
    const Answer a = it->answer;
    m_waiting.erase(it);
    const bool more = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [&a](const Waiting& w) {
        return w.answer.studentId == a.studentId && w.answer.examName == a.examName;
    });
    AnswerJournal& j = journal(a.studentId, a.examName);
    if (more)
        j.confirm(seq, a.eid);
    else
        j.clear();
}

void AnswerQueue::changed(int before)
{
    if (pending() > 0 && !m_timer.isActive())
        m_timer.start();
    else if (pending() == 0)
        m_timer.stop();
    if (pending() != before)
        emit pendingChanged(pending());
}

} // namespace client
