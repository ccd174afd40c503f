// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/sheetgrading.h"
#include "core/settings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Spreadsheet hand-ins graded on the teacher's side (the console, examdb): with the models,
// which no station may read, and with LibreOffice's readings of the set's workbooks.
namespace admin::sheets {

struct GradedHandIn
{
    qint64 hid = 0;
    QString studentId;
    int total = 0;
    QStringList lines;
};

// The waiting hand-ins, oldest first. Throws core::Failure.
QList<qint64> waitingHandIns();

// Grades a waiting hand-in and stores, in one transaction, its records (storeSheetRecords),
// mark.mExcel and on the hand-in its lines, total and gradedAt. Nothing when it is graded
// already or another grader has it in hand. Throws core::Failure; the hand-in then waits.
std::optional<GradedHandIn> gradeHandIn(qint64 hid);
// Grades a hand-in again, graded or not: after a model was corrected. Throws core::Failure.
GradedHandIn regradeHandIn(qint64 hid);

// LibreOffice's readings of those workbooks from the sheetreading table. Those missing are
// made with LibreOffice here, together with every other workbook of the set not yet read,
// and stored, so that a set's workbooks are read once. Throws core::Failure.
OfficeSaves storedOfficeReadings(const QList<QByteArray>& books, const QList<core::SheetTask>& set);

// Grades the waiting hand-ins on the thread's own connection as they arrive: at once, on the
// server's notice of a new one (PostgreSQL), and every 2 s. A hand-in whose grading fails is
// tried again at the next turn. While none waits, it has LibreOffice read the workbooks of the
// sets that running exams use, so that the first student who saved with it does not wait.
class HandInWatch : public QObject
{
    Q_OBJECT
public:
    explicit HandInWatch(QObject* parent = nullptr);
    // Opens the thread's connection from these settings whenever it has none.
    void setSettings(const core::Settings& settings) { m_settings = settings; }
    // On the thread whose connection is used.
    void start();
    // Grades every waiting hand-in now; the number graded.
    int gradeWaiting();

signals:
    void graded(qint64 hid, const QString& studentId, int total);
    void failed(qint64 hid, const QString& text);

private:
    void turn();
    void listen();
    void notice(const QString& name);
    void prepareReadings();

    std::optional<core::Settings> m_settings;
    QTimer m_poll;
    quint64 m_listening = 0; // the connection's generation that was subscribed
    bool m_busy = false;
    bool m_again = false;   // a notice came while busy
    QStringList m_prepared; // sets whose readings are stored
};

} // namespace admin::sheets
