// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace client {

// The answers of one student and exam that the database may not have yet, kept in a small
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
    // written (the answer still goes to the database).
    bool append(const Entry& e);
    bool confirm(quint64 seq, const QString& eid);
    // Every answer of the file is stored.
    void clear();

    // The folder of the journals: the user's data folder unless set (tests, benchmarks).
    static QString folder();
    static void setFolder(const QString& folder);

    static QByteArray line(const Entry& e);
    static std::optional<Entry> parse(const QByteArray& line);

private:
    bool write(const QByteArray& bytes);

    QString m_studentId;
    QString m_examName;
    QFile m_file;
};

} // namespace client
