// SPDX-License-Identifier: GPL-3.0-or-later
#include "paperstore.h"

#include "core/classroom.h"
#include "core/dbworker.h"

namespace client::paper {

QString paperSql()
{
    // The server's view gives the keys (answer, the fill-in texts) only while the classroom
    // running this exam shows the answers: a station never holds them otherwise.
    return QStringLiteral(
        "SELECT Eid,Eorder,ExamName,sID,QID, "
        "studentAnswer,studentAnswer2,studentAnswer3,studentAnswer4,ntype,title,A, "
        "B,C,D,blanks,pic,score,answer\n"
        "FROM stationpaper\n"
        "where classroom=:classroom and sID=:sid and ExamName=:Examname\n"
        "order by ntype,Eorder");
}

QList<Question> readPaper(core::Statement& QstTest, const QString& classroomKey,
                          const QString& studentId, const QString& examName)
{
    const core::Rows rows = QstTest.select({{QStringLiteral("classroom"), classroomKey},
                                            {QStringLiteral("sid"), studentId},
                                            {QStringLiteral("Examname"), examName}});
    QList<Question> questions;
    questions.reserve(rows.size());
    for (const core::Record& row : rows)
        questions.append(questionFrom(row));
    return questions;
}

StudentPaper readStudentPaper(const QString& classroomKey, const QString& studentId,
                              const QString& examName)
{
    core::Statement ADOQuerySystemset(core::classroomSql());
    core::Statement QstTest(paperSql());
    const core::Record room = core::readClassroom(ADOQuerySystemset, classroomKey);
    StudentPaper paper;
    paper.questions = readPaper(QstTest, classroomKey, studentId, examName);
    paper.showAnswers = room.text(QStringLiteral("showAnswer")) == u"T";
    return paper;
}

void showWaitingAnswers(QList<Question>& questions,
                        const QHash<QString, AnswerQueue::Answer>& waiting)
{
    for (Question& q : questions) {
        // An answer still on its way to the server is newer than what the database holds.
        const auto it = waiting.constFind(q.eid);
        if (it == waiting.constEnd())
            continue;
        for (int i = 0; i < 4; ++i)
            q.stored[i] = it->values.value(i);
    }
}

QList<Question> openPaper(core::Statement& QstTest, const QString& classroomKey,
                          const QString& studentId, const QString& examName)
{
    // Answers an earlier run could not store go first, so the paper shows them.
    AnswerQueue::instance()->resume(studentId, examName);
    const auto waiting = AnswerQueue::instance()->waitingFor(studentId, examName);
    QList<Question> questions;
    core::worker::run([&] { questions = readPaper(QstTest, classroomKey, studentId, examName); });
    showWaitingAnswers(questions, waiting);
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

} // namespace client::paper
