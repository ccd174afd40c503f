// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerjournal.h"

#include "core/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace client {

namespace {

// Keeps answers in one append-only file per student and exam, so that those not yet confirmed as
// stored can be found again after a crash. An answer and its later confirmation are separate
// checksummed lines, matched by eid and seq when the file is read. JournalThread moves the writing
// off the caller's thread: calls queue operations, and run() takes them in batches, writes them in
// order, syncs each file that got answers once, and then reports the batch's highest answer number
// through the callback.
QString& folderOverride()
{
    static QString folder;
    return folder;
}

AnswerJournal::SyncFunction& syncFunction()
{
    static AnswerJournal::SyncFunction sync;
    return sync;
}

// 16 hex digits, enough to tell a torn or damaged line; parse() relies on this exact length.
QByteArray checksum(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(16);
}

// The file name comes from a hash, so no exam name can point it elsewhere.
QString fileNameFor(const QString& studentId, const QString& examName)
{
    // The separator keeps pairs apart that would otherwise join to the same text, such as "1" +
    // "23" and "12" + "3".
    const QByteArray key = studentId.toUtf8() + '\x1f' + examName.toUtf8();
    return QStringLiteral("answers-%1.journal")
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(24)));
}

} // namespace

AnswerJournal::AnswerJournal(const QString& studentId, const QString& examName)
    : m_studentId(studentId), m_examName(examName)
{
    // The path is settled here, so a later setFolder() does not move this journal. The file itself
    // is opened by the first write.
    m_file.setFileName(QDir(folder()).filePath(fileNameFor(studentId, examName)));
}

AnswerJournal::~AnswerJournal()
{
    m_file.close();
}

QString AnswerJournal::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void AnswerJournal::setFolder(const QString& folder)
{
    folderOverride() = folder;
}

QByteArray AnswerJournal::line(const Entry& e)
{
    // The number goes in as text, since a double holds whole numbers exactly only up to 2^53 and
    // seq is a quint64.
    QJsonObject o{{QStringLiteral("seq"), QString::number(e.seq)},
                  {QStringLiteral("sid"), e.studentId},
                  {QStringLiteral("exam"), e.examName},
                  {QStringLiteral("eid"), e.eid}};
    if (e.confirmed) {
        o.insert(QStringLiteral("stored"), true);
    } else {
        QJsonArray values;
        for (const QVariant& v : e.values)
            values.append(v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString()));
        o.insert(QStringLiteral("fill"), e.fillIn);
        o.insert(QStringLiteral("values"), values);
    }
    // JSON escapes line breaks inside strings and the compact form adds none, so an entry is
    // always a single line for readLine().
    const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return checksum(body) + ' ' + body + '\n';
}

std::optional<AnswerJournal::Entry> AnswerJournal::parse(const QByteArray& raw)
{
    // A last line that lost only its newline is still complete and passes the checksum.
    const QByteArray text = raw.endsWith('\n') ? raw.chopped(1) : raw;
    const qsizetype space = text.indexOf(' ');
    if (space != 16)
        return std::nullopt;
    const QByteArray body = text.mid(space + 1);
    if (checksum(body) != text.left(space))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Entry e;
    bool ok = false;
    // A missing seq reads as empty text, which fails the conversion and rejects the line.
    e.seq = o.value(QStringLiteral("seq")).toString().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    e.studentId = o.value(QStringLiteral("sid")).toString();
    e.examName = o.value(QStringLiteral("exam")).toString();
    e.eid = o.value(QStringLiteral("eid")).toString();
    e.confirmed = o.value(QStringLiteral("stored")).toBool();
    if (!e.confirmed) {
        e.fillIn = o.value(QStringLiteral("fill")).toBool();
        for (const QJsonValue& v : o.value(QStringLiteral("values")).toArray())
            e.values.append(v.isNull() ? QVariant() : QVariant(v.toString()));
        // A fill-in answer has four values, the others one. Callers of add() must keep to this, as
        // an entry with another count is written but skipped when read.
        if (e.values.size() != (e.fillIn ? 4 : 1))
            return std::nullopt;
    }
    return e;
}

// Gathers the newest answer and the highest confirmed seq for each eid; an answer waits if its seq
// is above the confirmed one. With answers 3 and 5 for one eid and a confirmation of 3, answer 5
// waits; after a confirmation of 5, none does. A file that cannot be opened gives empty contents.
AnswerJournal::Contents AnswerJournal::read() const
{
    Contents c;
    QFile f(m_file.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return c;
    QHash<QString, Entry> latest;       // by eid
    QHash<QString, quint64> storedUpTo; // by eid
    while (!f.atEnd()) {
        const std::optional<Entry> e = parse(f.readLine());
        if (!e || e->studentId != m_studentId || e->examName != m_examName)
            continue;
        // Confirmed entries count too, so this is the highest number in the file even when nothing
        // waits.
        c.lastSeq = std::max(c.lastSeq, e->seq);
        if (e->confirmed) {
            storedUpTo[e->eid] = std::max(storedUpTo.value(e->eid), e->seq);
        } else if (!latest.contains(e->eid) || latest.value(e->eid).seq < e->seq) {
            latest.insert(e->eid, *e);
        }
    }
    for (const Entry& e : std::as_const(latest)) {
        // An eid without a confirmation gives 0 here, so answers must be numbered from 1: one with
        // seq 0 would never wait.
        if (storedUpTo.value(e.eid) < e.seq)
            c.waiting.append(e);
    }
    // QHash has no useful order, so the answers are put back in the order of their numbers.
    std::sort(c.waiting.begin(), c.waiting.end(),
              [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    return c;
}

bool AnswerJournal::write(const QByteArray& bytes)
{
    if (!m_file.isOpen()) {
        QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
        // Reading is needed for the check of the last byte, Append sends writes to the end
        // wherever the seek leaves the position, and Unbuffered leaves nothing in Qt's buffer when
        // sync() uses the handle.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        // A line torn by a crash must not swallow the first line of this run.
        if (m_file.size() > 0) {
            m_file.seek(m_file.size() - 1);
            if (m_file.read(1) != "\n" && m_file.write("\n", 1) != 1)
                return false;
        }
    }
    // One write call per line: a crash tears at most this line.
    return m_file.write(bytes) == bytes.size();
}

void AnswerJournal::setSyncFunction(SyncFunction sync)
{
    syncFunction() = std::move(sync);
}

bool AnswerJournal::append(const Entry& e)
{
    return add(e) && sync();
}

bool AnswerJournal::add(const Entry& e)
{
    // The journal's own student and exam replace the caller's, since read() skips lines with
    // others.
    Entry copy = e;
    copy.studentId = m_studentId;
    copy.examName = m_examName;
    copy.confirmed = false;
    return write(line(copy));
}

bool AnswerJournal::sync()
{
    // On the disk before the service hears of it: a power cut then loses nothing. A lost
    // confirmation only replays an answer already stored, so confirm() does not wait.
    if (!m_file.isOpen())
        return false;
    const SyncFunction& sync = syncFunction();
    return sync ? sync(m_file.handle()) : core::platform::syncToDisk(m_file.handle());
}

// Covers every answer to this eid up to seq, not just the one with that number.
bool AnswerJournal::confirm(quint64 seq, const QString& eid)
{
    Entry e;
    e.seq = seq;
    e.studentId = m_studentId;
    e.examName = m_examName;
    e.eid = eid;
    e.confirmed = true;
    return write(line(e));
}

void AnswerJournal::clear()
{
    // An open file is emptied in place, so its handle stays usable for the next write; a closed
    // one is removed.
    if (m_file.isOpen()) {
        m_file.resize(0);
        return;
    }
    if (m_file.exists())
        QFile::remove(m_file.fileName());
}

} // namespace client

namespace client {

// The thread starts during construction, and members are initialised in their order of
// declaration, so m_thread must be declared after all that run() uses. The callback runs on that
// thread, not the caller's.
JournalThread::JournalThread(std::function<void(quint64 upTo)> synced)
    : m_synced(std::move(synced)), m_thread([this] { run(); })
{
}

// Operations still queued are carried out before join() returns, because run() leaves only when
// the queue is empty.
JournalThread::~JournalThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void JournalThread::post(Op op)
{
    {
        const std::lock_guard lock(m_mutex);
        m_ops.push_back(std::move(op));
        ++m_posted;
    }
    m_wake.notify_one();
}

void JournalThread::append(const QString& studentId, const QString& examName,
                           const AnswerJournal::Entry& e)
{
    post({Kind::Append, studentId, examName, e});
}

void JournalThread::confirm(const QString& studentId, const QString& examName, quint64 seq,
                            const QString& eid)
{
    AnswerJournal::Entry e;
    e.seq = seq;
    e.eid = eid;
    post({Kind::Confirm, studentId, examName, e});
}

void JournalThread::clear(const QString& studentId, const QString& examName)
{
    post({Kind::Clear, studentId, examName, {}});
}

// Waits for what was posted before the call, not for later operations: with 7 posted and 4
// finished it returns at 7. Failed writes count as finished too. Calling it from the callback
// would wait forever, as the batch is counted only afterwards.
void JournalThread::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_posted;
    m_done.wait(lock, [&] { return m_finished >= target; });
}

// Called only from run(), so m_journals needs no lock. The journals are held by pointer and stay
// at their address while others are added.
AnswerJournal& JournalThread::journal(const QString& studentId, const QString& examName)
{
    auto& j = m_journals[{studentId, examName}];
    if (!j)
        j = std::make_unique<AnswerJournal>(studentId, examName);
    return *j;
}

void JournalThread::run()
{
    for (;;) {
        std::deque<Op> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_ops.empty(); });
            if (m_ops.empty())
                return; // stopped, with nothing left to write
            // Taking the whole queue at once lets post() go on while the files are written without
            // the lock.
            batch.swap(m_ops);
        }
        quint64 upTo = 0;
        std::vector<AnswerJournal*> written;
        // Posting order matters: an append, a clear and another append leave just the last answer
        // in the file.
        for (const Op& op : batch) {
            AnswerJournal& j = journal(op.studentId, op.examName);
            switch (op.kind) {
            case Kind::Append:
                if (!j.add(op.entry))
                    qWarning("answer journal %s cannot be written", qPrintable(j.path()));
                upTo = std::max(upTo, op.entry.seq);
                if (std::find(written.begin(), written.end(), &j) == written.end())
                    written.push_back(&j);
                break;
            case Kind::Confirm:
                j.confirm(op.entry.seq, op.entry.eid);
                break;
            case Kind::Clear:
                j.clear();
                break;
            }
        }
        for (AnswerJournal* j : written) {
            if (!j->sync())
                qWarning("answer journal %s cannot be synced", qPrintable(j->path()));
        }
        // A batch of only confirmations and clears leaves upTo at 0 and makes no callback.
        if (upTo > 0 && m_synced)
            m_synced(upTo);
        {
            const std::lock_guard lock(m_mutex);
            m_finished += batch.size();
        }
        m_done.notify_all();
    }
}

} // namespace client
