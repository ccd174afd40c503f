// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerqueue.h"

#include "login.h"
#include "net/service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace client {

namespace {

constexpr int kRetryMs = 3000;
constexpr int kServiceAnsweredRetryMs = 1000;
// The most answers one request takes, and about the most text: well inside the service's
// bound on a request's size.
constexpr int kMostAtOnce = 50;
constexpr qsizetype kMostCharsAtOnce = 64 * 1024;

QString keyOf(const QString& studentId, const QString& examName, const QString& eid)
{
    return studentId + u'\x1f' + examName + u'\x1f' + eid;
}

QString keyOf(const AnswerQueue::Answer& a)
{
    return keyOf(a.studentId, a.examName, a.eid);
}

} // namespace

AnswerQueue::AnswerQueue(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kRetryMs);
    connect(&m_timer, &QTimer::timeout, this, &AnswerQueue::retry);
    m_backOff.setSingleShot(true);
    connect(&m_backOff, &QTimer::timeout, this, &AnswerQueue::pump);
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, &AnswerQueue::retry);
    // The journal thread tells this thread what is on the disk; the queue then sends it.
    const QPointer<AnswerQueue> self(this);
    m_journal = std::make_unique<JournalThread>([self](quint64 upTo) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, upTo] {
                if (self)
                    self->journalled(upTo);
            },
            Qt::QueuedConnection);
    });
}

AnswerQueue::~AnswerQueue()
{
    m_journal.reset(); // what was given is written before the program goes on
}

AnswerQueue* AnswerQueue::instance()
{
    static QPointer<AnswerQueue> queue;
    if (!queue)
        queue = new AnswerQueue(QCoreApplication::instance());
    return queue;
}

void AnswerQueue::flushJournal()
{
    m_journal->flush();
}

QJsonObject AnswerQueue::request(const Answer& answer)
{
    QJsonArray values;
    for (const QVariant& v : answer.values)
        values.append(v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString()));
    return {{u"sid"_s, idValue(answer.studentId)},
            {u"eid"_s, idValue(answer.eid)},
            {u"fillIn"_s, answer.fillIn},
            {u"values"_s, values}};
}

void AnswerQueue::open(const QString& studentId, const QString& examName)
{
    if (!m_opened.insert({studentId, examName}).second)
        return;
    // Read here before the journal thread writes to this file; what an earlier run left
    // unstored joins the queue before anything new, and is on the disk already.
    const AnswerJournal::Contents earlier = AnswerJournal(studentId, examName).read();
    m_seq = std::max(m_seq, earlier.lastSeq);
    m_onDisk = std::max(m_onDisk, earlier.lastSeq);
    for (const AnswerJournal::Entry& e : earlier.waiting) {
        const QString key = keyOf(studentId, examName, e.eid);
        if (!m_waiting.contains(key))
            m_waiting.insert(key, {e.seq, {studentId, examName, e.eid, e.fillIn, e.values}});
    }
    if (earlier.waiting.isEmpty())
        m_journal->clear(studentId, examName);
}

void AnswerQueue::submit(const Answer& answer)
{
    const int before = pending();
    open(answer.studentId, answer.examName);
    const quint64 seq = ++m_seq;
    AnswerJournal::Entry e;
    e.seq = seq;
    e.eid = answer.eid;
    e.fillIn = answer.fillIn;
    e.values = answer.values;
    m_journal->append(answer.studentId, answer.examName, e);
    m_waiting.insert(keyOf(answer), {seq, answer});
    // Sent once the journal thread says it is on the disk (journalled()).
    changed(before);
}

void AnswerQueue::journalled(quint64 upTo)
{
    m_onDisk = std::max(m_onDisk, upTo);
    pump();
}

void AnswerQueue::resume(const QString& studentId, const QString& examName)
{
    const int before = pending();
    open(studentId, examName);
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
    pump();
}

void AnswerQueue::pump()
{
    // While the service is out of reach, answers wait for the timer instead of knocking at
    // every keystroke; a busy service gets the pause it asked for.
    if (m_sending || m_unreachable || !m_busyUntil.hasExpired())
        return;
    // What is on the disk, oldest first; after an outage the rest of that student's and
    // exam's answers go with the oldest, in one request.
    std::vector<std::pair<QString, Waiting>> ready;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        if (it->seq <= m_onDisk)
            ready.emplace_back(it.key(), *it);
    if (ready.empty())
        return;
    std::sort(ready.begin(), ready.end(),
              [](const auto& x, const auto& y) { return x.second.seq < y.second.seq; });
    const Answer& oldest = ready.front().second.answer;
    std::vector<std::pair<QString, Waiting>> batch;
    qsizetype chars = 0;
    for (const auto& r : ready) {
        if (r.second.answer.studentId != oldest.studentId ||
            r.second.answer.examName != oldest.examName)
            continue;
        for (const QVariant& v : r.second.answer.values)
            chars += v.toString().size();
        if (!batch.empty() && (int(batch.size()) == kMostAtOnce || chars > kMostCharsAtOnce))
            break;
        batch.push_back(r);
    }
    m_sending = true;
    for (auto& [key, w] : batch) {
        ++m_waiting[key].tries;
        emit sending(w.answer);
    }
    QString name = u"answer"_s;
    QJsonObject body = request(oldest);
    if (batch.size() > 1) {
        name = u"answers"_s;
        QJsonArray list;
        for (const auto& b : batch) {
            QJsonObject one = request(b.second.answer);
            one.remove(u"sid"_s);
            list.append(one);
        }
        body = {{u"sid"_s, idValue(oldest.studentId)}, {u"answers"_s, list}};
    }
    net::Service::instance().post(name, body, this, [this, batch](const net::Result& r) {
        m_sending = false;
        const int before = pending();
        switch (r.kind) {
        case net::Result::Kind::Unreachable:
            if (r.text != m_lastError)
                qWarning("answers not stored yet: %s", qPrintable(r.text));
            m_lastError = r.text;
            m_unreachable = true; // the others would only wait for the same service
            // A service that answered is back first when its database returns: asked again
            // sooner than the timer would.
            if (r.status >= 500)
                m_soon.start(kServiceAnsweredRetryMs);
            break;
        case net::Result::Kind::Busy:
            m_busyUntil.setRemainingTime(r.retryAfterMs);
            m_backOff.start(r.retryAfterMs);
            break;
        case net::Result::Kind::Ok:
        case net::Result::Kind::Refused: {
            m_lastError.clear();
            const QJsonValue storedValue = r.body.value(u"stored"_s);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const auto& [key, sent] = batch[i];
                // No row: the paper was made anew since (an answer replayed from an earlier
                // exam's journal); there is nothing left to write it to.
                const bool rowStored = storedValue.isArray()
                                           ? storedValue.toArray().at(qsizetype(i)).toBool(true)
                                           : storedValue.toBool(true);
                if (r.ok() && !rowStored)
                    qWarning("answer to exam row %s has no row to go to",
                             qPrintable(sent.answer.eid));
                // A refused answer leaves the queue and the journal as a stored one does (the
                // service would refuse it again); the paper tells the student it was not
                // stored.
                const Waiting current = m_waiting.value(key);
                stored(key, sent.seq);
                if (!r.ok())
                    emit refused(sent.answer, r.text);
                else if (current.seq == sent.seq)
                    emit delivered(sent.answer, current.tries);
            }
            break;
        }
        }
        pump();
        changed(before);
    });
}

void AnswerQueue::stored(const QString& key, quint64 seq)
{
    const auto it = m_waiting.find(key);
    if (it == m_waiting.end() || it->seq != seq)
        return; // a newer answer to the question came while this one was sent
    const Answer a = it->answer;
    m_waiting.erase(it);
    const bool more = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [&a](const Waiting& w) {
        return w.answer.studentId == a.studentId && w.answer.examName == a.examName;
    });
    if (more)
        m_journal->confirm(a.studentId, a.examName, seq, a.eid);
    else
        m_journal->clear(a.studentId, a.examName);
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
