// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "answerqueue.h"
#include "net/service.h"
#include "paperrules.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QObject;

// What the theory paper reads and where its answers go, apart from its window.
namespace client::paper {

// `paper`: the student's questions with the answers stored so far, keys only while the
// classroom shows them, in the order the paper shows them.
QJsonObject paperRequest(const QString& studentId);
struct StudentPaper
{
    bool showAnswers = false;
    QList<Question> questions;
};
StudentPaper paperFrom(const QJsonObject& reply);

// The paper as it opens, for callers without a window: what an earlier run of the client
// could not store joins the answer queue first, and a question whose answer still waits for
// the service shows that answer instead of the service's. `done` gets it on the calling
// thread (the program's main thread, where the queue is) unless `context` is gone first.
void openPaper(const QString& studentId, const QString& examName, QObject* context,
               std::function<void(const net::Result&, const StudentPaper&)> done);

// `waiting` is taken before the paper is asked for: an answer stored meanwhile may be missing
// from the reply, and must still show.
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
