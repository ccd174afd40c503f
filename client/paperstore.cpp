#include "paperstore.h"

namespace paper {

QString paperSql()
{
    return QStringLiteral(
        "SELECT e.Eid,E.eorder,e.Examname,e.sId,e.qId, "
        "e.studentAnswer,e.studentAnswer2,e.studentAnswer3,e.studentAnswer4,q.ntype,q.title,q.A, "
        "q.B,q.C,q.D,q.pic,q.score,q.Answer\n"
        "FROM exam e, questions  q\n"
        "where e.qid=q.qid  and e.sId=:sid and e.Examname=:Examname\n"
        "order by q.ntype,e.eorder");
}

QList<Question> openPaper(core::Statement& QstTest, const QString& studentId,
                          const QString& examName)
{
    AnswerQueue* queue = AnswerQueue::instance();
    // Answers an earlier run could not store go first, so the paper shows them.
    queue->resume(studentId, examName);
    const core::Rows rows = QstTest.select(
        {{QStringLiteral("sid"), studentId}, {QStringLiteral("Examname"), examName}});
    QList<Question> questions;
    questions.reserve(rows.size());
    for (const core::Record& row : rows) {
        Question q = questionFrom(row);
        // An answer still on its way to the server is newer than what the database holds.
        if (const std::optional<AnswerQueue::Answer> waiting =
                queue->waiting(studentId, examName, q.eid)) {
            for (int i = 0; i < 4; ++i)
                q.stored[i] = waiting->values.value(i);
        }
        questions.append(q);
    }
    return questions;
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
    return {studentId, examName, eid, true, QVariantList(values.begin(), values.end())};
}

} // namespace paper
