// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "answerqueue.h"
#include "core/sql.h"
#include "paperrules.h"

#include <QList>
#include <QString>

#include <array>

// What the theory paper reads and where its answers go, apart from its window.
namespace client::paper {

// QstTest: the student's questions with the answers stored so far, as the classroom's
// show-answer mode lets a station see them.
QString paperSql();

// The student's paper as it opens: what an earlier run of the client could not store joins
// the answer queue first, and a question whose answer still waits for the server shows that
// answer instead of the database's. In the query's order. From the program's main thread;
// the statement runs on the database worker. Throws core::Failure.
QList<Question> openPaper(core::Statement& QstTest, const QString& classroomKey,
                          const QString& studentId, const QString& examName);
// Its two halves: the rows as the database holds them (on the worker), and the answers still
// on their way put in (on the main thread, where the queue is).
QList<Question> readPaper(core::Statement& QstTest, const QString& classroomKey,
                          const QString& studentId, const QString& examName);
// What the paper's window reads, with statements of its own: the classroom's show-answer mode
// and the student's questions as the database holds them. On the worker; throws.
struct StudentPaper
{
    bool showAnswers = false;
    QList<Question> questions;
};
StudentPaper readStudentPaper(const QString& classroomKey, const QString& studentId,
                              const QString& examName);
// `waiting` is taken before the rows are read: an answer stored meanwhile may be missing from
// the rows, and must still show.
void showWaitingAnswers(QList<Question>& questions,
                        const QHash<QString, AnswerQueue::Answer>& waiting);

// The answer of a choice or true/false question ("A", "ACD", "T"), as a click gives it.
AnswerQueue::Answer choiceAnswer(const QString& studentId, const QString& examName,
                                 const QString& eid, const QString& answer);
// The answer of a fill-in question after a change of one of its blanks: all four values,
// from the texts of the blanks the question has.
AnswerQueue::Answer fillInAnswer(const QString& studentId, const QString& examName,
                                 const QString& eid, const std::array<bool, 4>& blanks,
                                 const std::array<QString, 4>& texts);

} // namespace client::paper
