// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/examcontrol.h"

#include "core/database.h"
#include "core/text.h"

namespace admin {

namespace {

using core::s;

// Runs an exam's life in the database: permitLogin creates the score and answer rows and opens the
// lab, beginExam marks the start, and endExam grades the theory papers and closes the lab. The two
// that write several tables hold a transaction around all their steps, and the classroom update
// comes last before the commit. A missing classroom row makes updateClassroom throw, which leaves
// the commit unreached and the earlier writes undone. Which students take part is the caller's
// choice, passed in as a list of ids.
const QString kClassListSql =
    QStringLiteral("select * from students  where sGrade = :sGrade and sClass = :sClass");

// classStudents and classHasMarks both bind these names, so the SQL of each must spell its
// placeholders :sGrade and :sClass.
core::Params classParams(const QString& grade, const QString& cls)
{
    return {{QStringLiteral("sGrade"), grade}, {QStringLiteral("sClass"), cls}};
}

// Writes the classroom row; a console whose row does not exist would otherwise open or
// close an exam that no student machine ever sees.
void updateClassroom(const QString& sql, core::Params params, const QString& classroomKey)
{
    // `params` is a copy, so appending leaves the caller's list alone. The SQL passed in must
    // contain :classroom, the only value that callers do not bind themselves.
    params.append({QStringLiteral("classroom"), classroomKey});
    if (core::Statement(sql).exec(params) == 0)
        throw core::Failure(missingClassroomText(classroomKey));
}

// Removes the class's score and answer rows of the exam, student by student.
void ClearOldRecords(const PermitLogin& plan)
{
    core::Statement deleteMarks(
        QStringLiteral("delete from mark\nwhere sid= :sid and ExamName= :ExamName"));
    core::Statement deleteAnswers(
        QStringLiteral("delete from Exam\nwhere sid= :sid and ExamName= :ExamName"));
    // The students are read from the database by grade and class, not from the list given to
    // permitLogin, so the whole class is cleared even if that list is shorter. Rows of other exams
    // stay.
    for (const qint64 sid : classStudents(plan.grade, plan.cls)) {
        const core::Params p{{QStringLiteral("sid"), sid},
                             {QStringLiteral("ExamName"), plan.examName}};
        deleteMarks.exec(p);
        deleteAnswers.exec(p);
    }
}

QString integerArray(const QList<QVariantList>& rows, int column)
{
    QString text = QStringLiteral("{");
    for (const QVariantList& row : rows)
        text += QString::number(row.at(column).toLongLong()) + u',';
    // Drops the last comma, but leaves the lone "{" of an empty list, which then becomes "{}". The
    // rows (7, 12, 3) and (9, 12, 4) give "{7,9}" for column 0.
    if (text.size() > 1)
        text.chop(1);
    return text + u'}';
}

// PostgreSQL takes the answer rows of a class as three integer arrays in one statement,
// close to the speed of its bulk load; the other databases take chunks of rows.
void insertAnswerRows(const QString& examName, const QList<QVariantList>& rows)
{
    // An exam without a theory paper, a set without questions or an empty list of students ends
    // here.
    if (rows.isEmpty())
        return;
    if (core::db::backend() == core::Backend::Postgres) {
        // unnest pairs the three arrays by position, so element i of each must come from the same
        // row. The star yields them in argument order, which has to match the column list of the
        // insert.
        core::Statement(QStringLiteral("insert into  exam(ExamName, Eorder, sID, QID)\n"
                                       "select :ExamName, * from unnest(:Eorder::int[], "
                                       ":sID::int[], :QID::int[])"))
            .exec({{QStringLiteral("ExamName"), examName},
                   {QStringLiteral("Eorder"), integerArray(rows, 0)},
                   {QStringLiteral("sID"), integerArray(rows, 1)},
                   {QStringLiteral("QID"), integerArray(rows, 2)}});
        return;
    }
    core::BatchInsert addAnswer(QStringLiteral(
        "insert into  exam(ExamName, Eorder, sID, QID)\nvalues (:ExamName, :Eorder, :sID, :QID)"));
    for (const QVariantList& row : rows)
        addAnswer.add({examName, row.at(0), row.at(1), row.at(2)});
    addAnswer.finish();
}

} // namespace

int EorderGenerator::next()
{
    // Rejection keeps every value equally likely: 2^32 is not a multiple of 10,000.
    constexpr quint64 kRange = 10000;
    // 2^32 is 4294967296 and leaves 7296 when divided by 10000, so the limit is 4294960000. A draw
    // of 4294959999 gives 9999, while 4294960000 is drawn again. Values may repeat, so two
    // questions of one student can get the same Eorder.
    constexpr quint64 kLimit = (quint64(1) << 32) - ((quint64(1) << 32) % kRange);
    quint64 v;
    do {
        v = m_engine();
    } while (v >= kLimit);
    return int(v % kRange);
}

QList<qint64> classStudents(const QString& grade, const QString& cls)
{
    QList<qint64> sids;
    for (const core::Record& rec : core::Statement(kClassListSql).select(classParams(grade, cls)))
        sids.append(rec.value(QStringLiteral("sid")).toLongLong());
    return sids;
}

bool classHasMarks(const QString& grade, const QString& cls, const QString& examName)
{
    core::Params p = classParams(grade, cls);
    p.append({QStringLiteral("ExamName"), examName});
    const core::Rows rows =
        core::Statement(
            QStringLiteral(
                "select count(*) as n from mark where ExamName= :ExamName and sid in "
                "(select sid from students where sGrade = :sGrade and sClass = :sClass)"))
            .select(p);
    // toLongLong reads the count whatever integer type the driver returns; the empty check guards
    // first().
    return !rows.isEmpty() && rows.first().value(QStringLiteral("n")).toLongLong() > 0;
}

PermitCounts permitLogin(const PermitLogin& plan, const QList<qint64>& students,
                         EorderGenerator& eorder, const Progress& progress)
{
    core::Transaction transaction;
    // Must run before the inserts below, since its deletes match on student and exam and would
    // take the new rows as well.
    if (plan.clearOld)
        ClearOldRecords(plan);

    // Only the ids: the questions' pictures are not needed to create the answer rows.
    core::Rows questions;
    if (!plan.theorySet.isEmpty()) {
        questions =
            core::Statement(QStringLiteral("select qID from questions\nwhere qName= :qName"))
                .select({{QStringLiteral("qName"), plan.theorySet}});
    }
    core::BatchInsert addMark(
        QStringLiteral("insert into  mark(sid,ExamName)\nvalues (:sid,:ExamName)"));
    // The product is formed in 64 bits: 50 questions for 40 students make 2000 answer rows.
    const qint64 total =
        plan.theorySet.isEmpty() ? students.size() : qint64(questions.size()) * students.size();
    QList<QVariantList> answers; // Eorder, sID, QID
    answers.reserve(total);
    PermitCounts counts;
    for (const qint64 sid : students) {
        addMark.add({sid, plan.examName});
        ++counts.marks;
        for (const core::Record& q : std::as_const(questions)) {
            // The value order is fixed: insertAnswerRows reads Eorder, sID and QID by index. The
            // generator belongs to the caller and moves on with each row, even if the transaction
            // is later undone, so a second attempt draws other numbers.
            answers.append({eorder.next(), sid, q.value(QStringLiteral("qID")).toLongLong()});
            ++counts.answers;
            if (progress)
                progress(counts.answers, total);
        }
    }
    addMark.finish();
    insertAnswerRows(plan.examName, answers);

    updateClassroom(QStringLiteral("update classroom set nowExam=:nowExam, begintest=:begintest, "
                                   "nowgrade=:nowgrade, nowclass=:nowclass\n"
                                   "where classroom=:classroom"),
                    {{QStringLiteral("nowExam"), plan.examName},
                     {QStringLiteral("begintest"), s("开始")},
                     {QStringLiteral("nowgrade"), plan.grade},
                     {QStringLiteral("nowclass"), plan.cls}},
                    plan.classroomKey);
    transaction.commit();
    return counts;
}

void beginExam(const QString& classroomKey)
{
    // A single statement, so it needs no transaction of its own. The exam, grade and class that
    // permitLogin stored stay as they are.
    updateClassroom(
        QStringLiteral("update classroom set begintest=:begintest\nwhere classroom=:classroom"),
        {{QStringLiteral("begintest"), s("开始")}}, classroomKey);
}

QList<GradedStudent> endExam(const QString& classroomKey, const QList<qint64>& sids,
                             const QString& examName, const Progress& progress)
{
    core::Transaction transaction;
    // Grading comes first, so a failure there throws before the lab is closed.
    const QList<GradedStudent> graded = storeTheoryScores(sids, examName, progress);
    // nowExam is left in place, so storedChoice still finds the exam's name after the lab is
    // closed.
    updateClassroom(QStringLiteral("update classroom set begintest=:begintest, "
                                   "nowGrade=:nowGrade, nowClass=:nowClass\n"
                                   "where classroom=:classroom"),
                    {{QStringLiteral("begintest"), QString()},
                     {QStringLiteral("nowGrade"), QString()},
                     {QStringLiteral("nowClass"), QString()}},
                    classroomKey);
    transaction.commit();
    return graded;
}

QString missingClassroomText(const QString& classroomKey)
{
    // One arg call fills both places of "%1", the name in the message and the one in the command.
    // storeExamConfig throws the same text.
    return s("数据库中没有本机房“%1”的设置（classroom 表中没有这一行），无法保存考试状态，"
             "学生机也看不到考试。请管理员先用“examdb classroom add %1”建立本机房。")
        .arg(classroomKey);
}

} // namespace admin
