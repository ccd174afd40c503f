// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "core/sql.h"
#include "formexam.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>

// Exam rows, questions and open papers for the paper's tests.
namespace fixtures {

inline const QString kExam = QStringLiteral("期末");
inline const QString kLab = QStringLiteral("lab1");

struct QuestionRow
{
    int ntype = 0;
    QString title = QStringLiteral("题目");
    std::array<QString, 4> columns{QStringLiteral("甲项"), QStringLiteral("乙项"),
                                   QStringLiteral("丙项"), QStringLiteral("丁项")};
    QString answer = QStringLiteral("A");
    double score = 2;
    QByteArray pic;
};
using Stored = std::array<QVariant, 4>; // studentAnswer .. studentAnswer4; QVariant() is NULL

// The in-process exam service on the test database, and this process's client pointed at it.
// In initTestCase, after TESTDB_SETUP.
void startService();
// The client's way to the service as the settings file names it now (after a restart).
void configureClient();

// Waits until the process's answer queue holds nothing (what the test before gave has reached
// the service or was refused), then replaces it with a new one. False after 30 s.
bool freshQueue();

// The lab's classroom row with the exam open and the given showAnswer.
void addLab(const QString& showAnswer = {});
// A student of the lab's class with a mark row of the exam, bound to this computer (the
// service sees the tests' requests come from 127.0.0.1).
int addStudent(int no = 1);
int addQuestion(const QuestionRow& q);
// One answer row of the exam; returns its Eid.
int addExamRow(int sid, int qid, int eorder, const Stored& stored = {});
int addQuestionFor(int sid, int eorder, const QuestionRow& q, const Stored& stored = {});
client::ClientContext context(int sid);

// The answer columns of one exam row, NULL as "<null>".
QStringList answers(int eid);

// Every update of an exam row, as "eid:studentAnswer", in order, through a trigger.
void installWriteLog();
void clearWriteLog();
QStringList writeLog();
// The transactions that wrote them (PostgreSQL; -1 elsewhere).
int writeTransactions();

// Makes every answer write fail, and undoes it.
void takeExamTableAway();
void bringExamTableBack();

QByteArray jpeg(int width, int height);

// A paper built from what the service sends, and shown; freed at the end even if it freed itself.
class OpenPaper
{
public:
    explicit OpenPaper(int sid);
    ~OpenPaper();
    OpenPaper(const OpenPaper&) = delete;
    OpenPaper& operator=(const OpenPaper&) = delete;

    client::FormExam* operator->() const { return m_paper; }
    client::FormExam* get() const { return m_paper; }
    // The controls of question `number` (1 is the first).
    const client::FormExam::QuestionControls& question(int number) const;
    // Builds the paper; returns at once when the paper was freed meanwhile.
    void build();

private:
    client::ClientContext m_context;
    QPointer<client::FormExam> m_paper;
};

} // namespace fixtures
