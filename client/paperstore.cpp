// SPDX-License-Identifier: GPL-3.0-or-later
#include "paperstore.h"

#include "login.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace client::paper {

// Builds the request for a student's paper, turns the reply into questions and wraps each changed
// answer for the answer queue. openPaper ties it together: it lets the queue resume, copies the
// waiting answers, posts the request and, once the reply is in, lays those answers over the stored
// ones before calling `done`. The queue's copy must be taken before the post.
QJsonObject paperRequest(const QString& studentId)
{
    return {{u"sid"_s, idValue(studentId)}};
}

StudentPaper paperFrom(const QJsonObject& reply)
{
    StudentPaper paper;
    const QJsonArray rows = reply.value(u"questions"_s).toArray();
    paper.questions.reserve(rows.size());
    for (const QJsonValue& row : rows)
        paper.questions.append(questionFrom(row.toObject()));
    paper.showAnswers = reply.value(u"showAnswer"_s).toBool();
    return paper;
}

void showWaitingAnswers(QList<Question>& questions,
                        const QHash<QString, AnswerQueue::Answer>& waiting)
{
    for (Question& q : questions) {
        // An answer still on its way to the service is newer than what the database holds.
        const auto it = waiting.constFind(q.eid);
        if (it == waiting.constEnd())
            continue;
        // value(i) gives a null QVariant past the end of the list, so a choice answer, which has
        // one value, sets stored[0] and clears the other three. All four slots are replaced, none
        // merged.
        for (int i = 0; i < 4; ++i)
            q.stored[i] = it->values.value(i);
    }
}

void openPaper(const QString& studentId, const QString& examName, QObject* context,
               std::function<void(const net::Result&, const StudentPaper&)> done)
{
    // Answers an earlier run could not store go first, so the paper shows them.
    AnswerQueue::instance()->resume(studentId, examName);
    const auto waiting = AnswerQueue::instance()->waitingFor(studentId, examName);
    net::Service::instance().post(u"paper"_s, paperRequest(studentId), context,
                                  [waiting, done = std::move(done)](const net::Result& r) {
                                      StudentPaper paper;
                                      if (r.ok()) {
                                          paper = paperFrom(r.body);
                                          showWaitingAnswers(paper.questions, waiting);
                                      }
                                      // Runs on failure too, then with an empty paper, so the
                                      // callback has to look at the result first.
                                      done(r, paper);
                                  });
}

AnswerQueue::Answer choiceAnswer(const QString& studentId, const QString& examName,
                                 const QString& eid, const QString& answer)
{
    return {studentId, examName, eid, false, {answer}};
}

AnswerQueue::Answer fillInAnswer(const QString& studentId, const QString& examName,
                                 const QString& eid, const std::array<bool, 4>& blanks,
                                 const std::array<QString, 4>& texts)
{
    const std::array<QVariant, 4> values = fillInValues(blanks, texts);
    // Four values go out even for a question with fewer blanks; position i is blank i, as
    // showWaitingAnswers reads them back.
    return {studentId, examName, eid, true, QVariantList(values.begin(), values.end())};
}

} // namespace client::paper
