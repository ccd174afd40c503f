// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace client {

// The answers of one student and exam that the service may not have yet, kept in a small
// file in the user's data folder so that they survive a crash of the client.
//
// One line per event, appended and never rewritten: an answer (with its sequence number) or
// the confirmation that an answer reached the database. Each line carries a checksum, so a
// line torn by a crash is skipped and costs at most that one answer. When every answer of
// the file is stored, the file is emptied.
class AnswerJournal
{
public:
    struct Entry
    {
        quint64 seq = 0;
        QString studentId;
        QString examName;
        QString eid;
        bool fillIn = false;    // four values (fill-in) or one (choice, true/false)
        QVariantList values;    // a null QVariant is NULL
        bool confirmed = false; // a confirmation line: values are empty
    };
    struct Contents
    {
        QList<Entry> waiting; // per question the latest answer not confirmed, oldest first
        quint64 lastSeq = 0;
    };

    AnswerJournal(const QString& studentId, const QString& examName);
    ~AnswerJournal();
    AnswerJournal(const AnswerJournal&) = delete;
    AnswerJournal& operator=(const AnswerJournal&) = delete;

    QString path() const { return m_file.fileName(); }
    // What the file holds now; entries of another student or exam are ignored.
    Contents read() const;
    // Written and on the disk (fdatasync) before it returns. False when the file cannot be
    // written (the answer still goes to the service).
    bool append(const Entry& e);
    // append() in two steps, so that several lines share one sync.
    bool add(const Entry& e);
    bool sync();
    bool confirm(quint64 seq, const QString& eid);
    // Every answer of the file is stored.
    void clear();

    // The folder of the journals: the user's data folder unless set (tests, benchmarks).
    static QString folder();
    static void setFolder(const QString& folder);

    // What puts a file's written lines on the disk: fdatasync unless set (tests stand in a
    // slow disk, or watch which thread syncs). Set it before any journal is written.
    using SyncFunction = std::function<bool(int handle)>;
    static void setSyncFunction(SyncFunction sync);

    static QByteArray line(const Entry& e);
    static std::optional<Entry> parse(const QByteArray& line);

private:
    bool write(const QByteArray& bytes);

    QString m_studentId;
    QString m_examName;
    QFile m_file;
};

// The journals' own thread: writes and syncs the lines it is given, in the order given, so
// that the window thread never waits for the disk. What arrives while a sync runs is written
// after it and shares the next sync: the keystrokes of a fill-in blank cost one sync, not one
// each.
class JournalThread
{
public:
    // `synced` runs on the journal thread after each batch, with the highest sequence number
    // now on the disk (or that could not be written: the answer goes to the service anyway).
    explicit JournalThread(std::function<void(quint64 upTo)> synced);
    // Finishes what it was given, then ends.
    ~JournalThread();
    JournalThread(const JournalThread&) = delete;
    JournalThread& operator=(const JournalThread&) = delete;

    void append(const QString& studentId, const QString& examName, const AnswerJournal::Entry& e);
    void confirm(const QString& studentId, const QString& examName, quint64 seq,
                 const QString& eid);
    void clear(const QString& studentId, const QString& examName);
    // Returns once everything given so far is done.
    void flush();

private:
    enum class Kind { Append, Confirm, Clear };
    struct Op
    {
        Kind kind;
        QString studentId;
        QString examName;
        AnswerJournal::Entry entry;
    };
    void post(Op op);
    void run();
    AnswerJournal& journal(const QString& studentId, const QString& examName);

    std::function<void(quint64)> m_synced;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Op> m_ops;
    quint64 m_posted = 0;
    quint64 m_finished = 0;
    bool m_stop = false;
    // Touched on the journal thread only.
    std::map<std::pair<QString, QString>, std::unique_ptr<AnswerJournal>> m_journals;
    std::thread m_thread;
};

} // namespace client
