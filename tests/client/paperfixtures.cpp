// SPDX-License-Identifier: GPL-3.0-or-later
#include "paperfixtures.h"

#include "answerqueue.h"
#include "core/database.h"
#include "core/picture.h"
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QColor>
#include <QImage>
#include <QTest>

namespace fixtures {

namespace {

// Writes the rows of one fixed exam straight into the test database and reads them back, so a
// paper opened against the in-process service can be checked from both ends. A question goes in
// first, then the exam row that ties its qID to a student, and context() hands the client the same
// class, exam and classroom key that those rows carry. An update trigger logs exam writes for
// checks of order and transactions, and renaming the exam table makes such writes fail. The
// service must be started before a paper asks it, and the log installed before it is cleared or
// read.
bool postgres()
{
    return core::db::backend() == core::Backend::Postgres;
}

} // namespace

void startService()
{
    testservice::start();
    configureClient();
}

void configureClient()
{
    net::Service::instance().configure(core::Settings::load(), QStringLiteral("student"));
}

bool freshQueue()
{
    client::AnswerQueue* queue = client::AnswerQueue::instance();
    // qWait() keeps the event loop running, so replies and timers can still empty the queue; a
    // plain sleep would block them. The count adds 20 per round and does not measure real time, so
    // slow rounds stretch the limit.
    for (int waited = 0; queue->pending() > 0; waited += 20) {
        if (waited > 30000)
            return false;
        QTest::qWait(20);
    }
    // Pointers to the old queue dangle from here on; callers fetch instance() again.
    delete queue;
    return true;
}

void addLab(const QString& showAnswer)
{
    testdb::addClassroom(kLab, {{QStringLiteral("nowExam"), kExam},
                                {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                                {QStringLiteral("nowClass"), QStringLiteral("1班")},
                                {QStringLiteral("begintest"), QStringLiteral("开始")},
                                {QStringLiteral("LiLun"), QStringLiteral("T")},
                                {QStringLiteral("showAnswer"), showAnswer}});
}

// The number also makes the name, so addStudent(3) adds 学生3. The mark row needs the new sid, hence
// the order.
int addStudent(int no)
{
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), no,
                                       QStringLiteral("学生%1").arg(no));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, loginIP) "
                                "values (:s, :e, '127.0.0.1')"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), kExam}});
    return sid;
}

// A null pic, as a default QuestionRow has, is stored as NULL; an empty array that is not null is
// bound as a value.
int addQuestion(const QuestionRow& q)
{
    testdb::exec(QStringLiteral("insert into questions (qName, title, A, B, C, D, answer, score, "
                                "ntype, pic) values (:qName, :title, :A, :B, :C, :D, :answer, "
                                ":score, :ntype, :pic)"),
                 {{QStringLiteral("qName"), QStringLiteral("基础")},
                  {QStringLiteral("title"), q.title},
                  {QStringLiteral("A"), q.columns[0]},
                  {QStringLiteral("B"), q.columns[1]},
                  {QStringLiteral("C"), q.columns[2]},
                  {QStringLiteral("D"), q.columns[3]},
                  {QStringLiteral("answer"), q.answer},
                  {QStringLiteral("score"), q.score},
                  {QStringLiteral("ntype"), q.ntype},
                  {QStringLiteral("pic"), q.pic.isNull() ? QVariant() : QVariant(q.pic)}});
    // The highest qID is the row just added only while ids grow and nothing else inserts questions
    // in between.
    return testdb::select(QStringLiteral("select max(qID) as id from questions"))
        .first()
        .text(QStringLiteral("id"))
        .toInt();
}

// A default Stored holds four invalid QVariants, so the answer columns start as NULL, like a
// question not yet answered.
int addExamRow(int sid, int qid, int eorder, const Stored& stored)
{
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID, studentAnswer, "
                                "studentAnswer2, studentAnswer3, studentAnswer4) values (:e, :o, "
                                ":s, :q, :a1, :a2, :a3, :a4)"),
                 {{QStringLiteral("e"), kExam},
                  {QStringLiteral("o"), eorder},
                  {QStringLiteral("s"), sid},
                  {QStringLiteral("q"), qid},
                  {QStringLiteral("a1"), stored[0]},
                  {QStringLiteral("a2"), stored[1]},
                  {QStringLiteral("a3"), stored[2]},
                  {QStringLiteral("a4"), stored[3]}});
    return testdb::select(QStringLiteral("select max(Eid) as id from exam"))
        .first()
        .text(QStringLiteral("id"))
        .toInt();
}

int addQuestionFor(int sid, int eorder, const QuestionRow& q, const Stored& stored)
{
    // The exam row carries the qID, so the question is inserted first. The result is the Eid,
    // which answers() takes, and not the qID.
    return addExamRow(sid, addQuestion(q), eorder, stored);
}

client::ClientContext context(int sid)
{
    client::ClientContext c;
    c.ClassroomKey = kLab;
    c.Grade = QStringLiteral("高一");
    c.ClassName = QStringLiteral("1班");
    c.ExamName = kExam;
    c.StudentId = QString::number(sid);
    return c;
}

QStringList answers(int eid)
{
    // value(0) gives a default record when no row has this Eid, where first() would need a
    // non-empty list.
    const core::Record r =
        testdb::select(QStringLiteral("select studentAnswer, studentAnswer2, studentAnswer3, "
                                      "studentAnswer4 from exam where Eid=:e"),
                       {{QStringLiteral("e"), eid}})
            .value(0);
    QStringList out;
    for (const QString& c : {QStringLiteral("studentAnswer"), QStringLiteral("studentAnswer2"),
                             QStringLiteral("studentAnswer3"), QStringLiteral("studentAnswer4")})
        out.append(r.isNull(c) ? QStringLiteral("<null>") : r.text(c));
    return out;
}

// Can run again on the same database: the table is kept with its rows and the trigger is made
// anew. The trigger fires on updates only, so addExamRow() leaves no line in the log.
void installWriteLog()
{
    if (postgres()) {
        // The trigger runs inside the updating transaction, so the default of tx records that
        // transaction's id without the trigger naming it.
        core::runScript(QStringLiteral(
            "create table if not exists writelog (n serial primary key, eid integer, answer "
            "text, tx bigint default txid_current());\n"
            "create or replace function log_exam_write() returns trigger language plpgsql as $$ "
            "begin insert into writelog (eid, answer) values (new.eid, new.studentanswer); "
            "return new; end $$;\n"
            "drop trigger if exists exam_writes on exam;\n"
            "create trigger exam_writes after update on exam for each row execute function "
            "log_exam_write();"));
    } else {
        core::runScript(QStringLiteral(
            "create table if not exists writelog (n integer primary key autoincrement, eid "
            "integer, answer text);\n"
            "drop trigger if exists exam_writes;\n"
            "create trigger exam_writes after update on exam begin insert into writelog (eid, "
            "answer) values (new.Eid, new.studentAnswer); end;"));
    }
}

void clearWriteLog()
{
    testdb::exec(QStringLiteral("delete from writelog"));
}

QStringList writeLog()
{
    QStringList out;
    for (const core::Record& r :
         testdb::select(QStringLiteral("select eid, answer from writelog order by n")))
        out.append(r.text(QStringLiteral("eid")) + u':' + r.text(QStringLiteral("answer")));
    return out;
}

// Three rows updated in one commit count as 1, in two commits as 2; an empty log gives 0.
int writeTransactions()
{
    if (!postgres())
        return -1;
    return testdb::select(QStringLiteral("select count(distinct tx) from writelog"))
        .first()
        .text(0)
        .toInt();
}

// Renaming keeps the rows, so answers can be stored again once the name is back. Until then
// answers() and addExamRow() fail too.
void takeExamTableAway()
{
    core::runScript(QStringLiteral("alter table exam rename to exam_away"));
}

void bringExamTableBack()
{
    core::runScript(QStringLiteral("alter table exam_away rename to exam"));
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    // Red grows to the right and green downwards: at width 100, x = 50 gives 127 and x = 99 gives
    // 252, so a value never passes 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90));
    return core::picture::encodeJpeg(image);
}

// m_context is declared before m_paper, so it is filled before the form is made from it. The form
// is only shown here; its questions come with build().
OpenPaper::OpenPaper(int sid) : m_context(context(sid)), m_paper(new client::FormExam(m_context))
{
    m_paper->resize(1000, 700);
    m_paper->show();
    if (!QTest::qWaitForWindowExposed(m_paper))
        qWarning("paper window not exposed");
}

OpenPaper::~OpenPaper()
{
    // The QPointer is null if the form has already freed itself, and deleting null does nothing.
    delete m_paper.data();
}

void OpenPaper::build()
{
    if (m_paper)
        m_paper->buildPaper();
}

const client::FormExam::QuestionControls& OpenPaper::question(int number) const
{
    // Question 1 is index 0. The paper must be built and still alive, and number must lie between
    // 1 and the count of questions.
    return m_paper->questions().at(number - 1);
}

} // namespace fixtures
