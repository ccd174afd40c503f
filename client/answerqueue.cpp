#include "answerqueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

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

AnswerQueue::AnswerQueue(QObject* parent)
    : QObject(parent),
      // Both set fixed values, so running one twice after a lost connection is harmless.
      QAnswer(QStringLiteral("update exam\nset  studentanswer= :studentanswer\n"
                             "where eid= :eid and sId= :sId"),
              core::Repeat::Safe),
      QAnswertiankong(
          QStringLiteral("update exam\nset  studentanswer= :studentanswer,studentanswer2= "
                         ":studentanswer2,studentanswer3= :studentanswer3,studentanswer4= "
                         ":studentanswer4\nwhere eid= :eid and sId= :sId"),
          core::Repeat::Safe)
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
    // While the server is out of reach, new answers wait for the timer instead of making
    // the student wait for another connection attempt at every keystroke.
    if (!m_unreachable && !m_flushing)
        flushOne(key);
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

void AnswerQueue::retry()
{
    if (m_flushing)
        return;
    const int before = pending();
    QList<std::pair<quint64, QString>> order;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        order.append({it->seq, it.key()});
    std::sort(order.begin(), order.end());
    for (const auto& [seq, key] : std::as_const(order)) {
        const auto it = m_waiting.constFind(key);
        if (it == m_waiting.constEnd() || it->seq != seq)
            continue;
        if (!flushOne(key) && m_unreachable)
            break; // the others would only wait for the same server
    }
    changed(before);
}

AnswerQueue::Outcome AnswerQueue::store(const Answer& a, QString* refusal)
{
    int rows = -1;
    try {
        if (a.fillIn) {
            rows = QAnswertiankong.exec({{QStringLiteral("studentanswer"), a.values.value(0)},
                                  {QStringLiteral("studentanswer2"), a.values.value(1)},
                                  {QStringLiteral("studentanswer3"), a.values.value(2)},
                                  {QStringLiteral("studentanswer4"), a.values.value(3)},
                                  {QStringLiteral("eid"), a.eid},
                                  {QStringLiteral("sId"), a.studentId}});
        } else {
            rows = QAnswer.exec({{QStringLiteral("studentanswer"), a.values.value(0)},
                          {QStringLiteral("eid"), a.eid},
                          {QStringLiteral("sId"), a.studentId}});
        }
    } catch (const core::ConnectionLost&) {
        m_unreachable = true;
        return Outcome::Wait;
    } catch (const core::Refused& e) {
        // The server will refuse it again: waiting would only show it as on its way.
        m_unreachable = false;
        *refusal = e.text();
        return Outcome::Refused;
    } catch (const core::SqlError& e) {
        // Kept and tried again like a lost connection: the line on the paper says so.
        if (e.text() != m_lastError)
            qWarning("answer not stored yet: %s", qPrintable(e.text()));
        m_lastError = e.text();
        return Outcome::Wait;
    }
    m_unreachable = false;
    m_lastError.clear();
    // No row: the paper's rows were made anew (an answer replayed from an earlier exam's
    // journal); there is nothing left to write it to.
    if (rows == 0)
        qWarning("answer to exam row %s has no row to go to", qPrintable(a.eid));
    return Outcome::Stored;
}

bool AnswerQueue::flushOne(const QString& key)
{
    const Waiting w = m_waiting.value(key);
    m_flushing = true;
    QString refusal;
    const Outcome outcome = store(w.answer, &refusal);
    m_flushing = false;
    if (outcome == Outcome::Wait)
        return false;
    // A refused answer leaves the queue and the journal as a stored one does; the paper
    // tells the student that it was not stored.
    stored(key, w.seq);
    if (outcome == Outcome::Refused)
        emit refused(w.answer, refusal);
    return true;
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
