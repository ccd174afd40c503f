// SPDX-License-Identifier: GPL-3.0-or-later
// What a student who owns his station can try against the exam service: crafted requests,
// sent from his own address or naming another classroom, each with the refusal it must get and
// nothing stored.
#include "rules/typingsession.h"
#include "service/api.h"
#include "support/testdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Hands crafted requests straight to service::handle and checks the status, the error text and
// what the database holds afterwards. Before each test row init() builds three rooms, two students
// logged in at their own addresses and an absent one. ask() then sends a request as if from a
// chosen address, and refused() compares snapshots taken around it. Typing records need a token
// the service issued, so chineseRecord first opens a test and then plays the keys on a clock of
// its own. The last tests show that a student's own requests pass and that requests handled
// together are judged one by one.
const QString kExam = u"期末"_s;

// Everything a refused request must leave as it was.
QString snapshot()
{
    QStringList out;
    // Each query is sorted, so untouched tables give the same text twice. The audit table is not
    // part of the comparison.
    for (const QString& sql :
         {u"select mID, sid, mEnglist, mChinese, mSystem, mExcel, loginIP from mark order by mID"_s,
          u"select Eid, studentAnswer, studentAnswer2 from exam order by Eid"_s,
          u"select token, mID from sheethandin order by token"_s,
          u"select token, filename from sheethandinfile order by token, filename"_s,
          u"select token, mID, score from testrecord order by token"_s}) {
        for (const core::Record& r : testdb::select(sql)) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << r.text(i);
            out << cells.join(u'|');
        }
    }
    return out.join(u'\n');
}

// Serves both as the article stored by init() and as the text of the local typing session; the two
// must be equal for the record's digest to match. It has 20 characters, which the typing cases
// count on.
const QString kText = u"春眠不觉晓处处闻啼鸟夜来风雨声花落知多少"_s;

// Needs a mark row for the student. init() adds exactly one for each, so the first row is the
// right one.
int markOf(int sid)
{
    return testdb::select(u"select mID from mark where sid=:s"_s, {{u"s"_s, sid}})
        .first()
        .text(0)
        .toInt();
}

// Only the students m_a and m_b have an exam row; for m_c there would be no first row to read.
int eidOf(int sid)
{
    return testdb::select(u"select Eid from exam where sID=:s"_s, {{u"s"_s, sid}})
        .first()
        .text(0)
        .toInt();
}

} // namespace

class TestAttacks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void refused_data();
    void refused();
    void forgedTypingRecord_data();
    void forgedTypingRecord();
    void ownRequestsGoThrough();
    void refusedInsideABatch();

private:
    // `typingSlackMs`: the service's own unless a test needs records longer than it waits.
    service::Reply ask(const QString& peer, const QString& name, QJsonObject body,
                       qint64 typingSlackMs = service::Limits().typingSlackMs);
    // A Chinese test begun by student `sid` at `peer` in `room`, and the record of `typed`
    // committed at a key a second (`msEach` apart) and the minute run out.
    typing::Record chineseRecord(const QString& peer, const QString& room, int sid,
                                 const QString& typed, qint64 msEach = 1000);

    int m_a = 0; // logged in at 10.1.0.5
    int m_b = 0; // logged in at 10.1.0.6
    int m_c = 0; // absent
};

// Runs before every data row, so ids are known only then. That is why the request bodies hold
// placeholders that refused() fills in.
void TestAttacks::init()
{
    testdb::reset();
    // The three rooms differ in key, start state, shown answers and network, so a refusal in one
    // of them can be traced to one of these.
    const auto room = [](const QString& key, const QString& begin, const QString& show,
                         const QString& network) {
        // nowChineseText and nowSheetTask name rows inserted further down. The ChineseTime of 1
        // has to agree with the one minute chineseRecord plays.
        testdb::addClassroom(key, {{u"nowExam"_s, kExam},
                                   {u"nowgrade"_s, u"高一"_s},
                                   {u"nowClass"_s, u"1班"_s},
                                   {u"begintest"_s, begin},
                                   {u"showAnswer"_s, show},
                                   {u"nowSheetTask"_s, u"S1"_s},
                                   {u"nowChineseText"_s, u"文一"_s},
                                   {u"ChineseTime"_s, u"1"_s},
                                   {u"network"_s, network}});
    };
    testdb::exec(u"insert into article (tType, tName, tText) values ('chinese', '文一', :t)"_s,
                 {{u"t"_s, kText}});
    room(u"lab1"_s, u"开始"_s, QString(), u"10.1.0.0/24"_s);
    // Another lab of the same exam that already shows the answers.
    room(u"lab2"_s, QString(), u"T"_s, u"10.2.0.0/24"_s);
    // A lab whose exam has ended, with no network set.
    room(u"ended"_s, QString(), QString(), QString());
    m_a = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"甲"_s);
    m_b = testdb::addStudent(u"高一"_s, u"1班"_s, 2, u"乙"_s);
    m_c = testdb::addStudent(u"高一"_s, u"1班"_s, 3, u"丙"_s);
    // The address is a QVariant so that an empty one stores null, which is how the absent student
    // is told from those logged in.
    const auto bind = [](int sid, const QVariant& address) {
        testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, :e, :a)"_s,
                     {{u"s"_s, sid}, {u"e"_s, kExam}, {u"a"_s, address}});
    };
    bind(m_a, u"10.1.0.5"_s);
    bind(m_b, u"10.1.0.6"_s);
    bind(m_c, QVariant());
    // Gives the snapshot a score that a refused request could change or clear.
    testdb::exec(u"update mark set mEnglist=80 where sid=:s"_s, {{u"s"_s, m_a}});
    testdb::exec(u"insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
                 u"values ('T', '题', '甲', '乙', '丙', '丁', 'B', 2, 0)"_s);
    const QString qid = testdb::select(u"select qID from questions"_s).first().text(0);
    // Both get the same question but an exam row each, so an eid tells whose answer is meant.
    for (int sid : {m_a, m_b})
        testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) values (:e, 1, :s, :q)"_s,
                     {{u"e"_s, kExam}, {u"s"_s, sid}, {u"q"_s, qid}});
    // a.xlsx is the one workbook this exam takes; the hand-in rows with other names rely on that.
    testdb::exec(u"insert into sheettask (qName, qtype, qtitle, Testfilename, Rightfilename, score) "
                 u"values ('S1', '1', '题', 'a.xlsx', 'a.xlsx', 10)"_s);
    // A stored hand-in of the second student, so that asking for its result by token finds
    // something to refuse.
    testdb::exec(u"insert into sheethandin (token, mID, classroom, sid, ExamName) "
                 u"values ('tok-b', :m, 'lab1', :s, :e)"_s,
                 {{u"m"_s, markOf(m_b)}, {u"s"_s, m_b}, {u"e"_s, kExam}});
}

// Calls the service without a network, with `peer` as the sender's address and always as the
// program "student".
service::Reply TestAttacks::ask(const QString& peer, const QString& name, QJsonObject body,
                                qint64 typingSlackMs)
{
    service::Limits limits;
    // Lowered so that a body of 2000 bytes is already too large.
    limits.maxWorkbookBytes = 1000;
    limits.typingSlackMs = typingSlackMs;
    return service::handle({QHostAddress(peer), u"student"_s, name, body}, limits);
}

void TestAttacks::refused_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body"); // JSON; $A, $B, $C the students, $MA/$MB their marks
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    const QString a = u"10.1.0.5"_s;
    const QString notBound = u"不是在这台电脑上登录的"_s;
    // Another student's row: taken over, written, read.
    QTest::newRow("take over another's login")
        << a << u"login"_s << uR"({"classroom":"lab1","sid":$B})"_s << 409 << u"你已经在"_s;
    QTest::newRow("bind an absent student as a second")
        << a << u"login"_s << uR"({"classroom":"lab1","sid":$C})"_s << 409 << u"另一名学生"_s;
    QTest::newRow("another's answer")
        << a << u"answer"_s
        << uR"({"classroom":"lab1","sid":$B,"eid":$EB,"fillIn":false,"values":["A"]})"_s << 403
        << notBound;
    // The sid fits the address, so the request is accepted; the eid belongs to the other student,
    // so no row has both.
    QTest::newRow("another's answer under his own number")
        << a << u"answer"_s
        << uR"({"classroom":"lab1","sid":$A,"eid":$EB,"fillIn":false,"values":["A"]})"_s << 200
        << QString(); // touches no row: see the snapshot
    QTest::newRow("another's answers at once")
        << a << u"answers"_s
        << uR"({"classroom":"lab1","sid":$B,"answers":[{"eid":$EB,"fillIn":false,"values":["A"]},{"eid":$EB,"fillIn":false,"values":["B"]}]})"_s
        << 403 << notBound;
    QTest::newRow("another's answers under his own number")
        << a << u"answers"_s
        << uR"({"classroom":"lab1","sid":$A,"answers":[{"eid":$EB,"fillIn":false,"values":["A"]},{"eid":$EB,"fillIn":true,"values":["A",null,null,null]}]})"_s
        << 200 << QString(); // touches no row
    // The student, his address and his row are all right here, which leaves the ended exam as the
    // one reason to refuse.
    QTest::newRow("answers at once after the end")
        << a << u"answers"_s
        << uR"({"classroom":"ended","sid":$A,"answers":[{"eid":$EA,"fillIn":false,"values":["B"]}]})"_s
        << 403 << u"没有开放"_s;
    QTest::newRow("another's typing test")
        << a << u"typing"_s << uR"({"classroom":"lab1","sid":$B,"test":"chinese"})"_s << 403
        << notBound;
    QTest::newRow("an absent student's typing test")
        << a << u"typing"_s << uR"({"classroom":"lab1","sid":$C,"test":"chinese"})"_s << 403
        << notBound;
    QTest::newRow("another's paper")
        << a << u"paper"_s << uR"({"classroom":"lab1","sid":$B})"_s << 403 << notBound;
    QTest::newRow("another's scores")
        << a << u"mark"_s << uR"({"classroom":"lab1","sid":$B})"_s << 403 << notBound;
    // The body carries no sid: whose result it is must be found through the token, which belongs
    // to the second student's mark.
    QTest::newRow("another's hand-in result")
        << a << u"handin/result"_s << uR"({"classroom":"lab1","token":"tok-b"})"_s << 403
        << notBound;
    QTest::newRow("another's spreadsheet hand-in")
        << a << u"handin"_s
        << uR"({"classroom":"lab1","mID":$MB,"token":"t1","files":[{"name":"a.xlsx","data":"UEs="}]})"_s
        << 403 << notBound;
    QTest::newRow("another's practical test")
        << a << u"task"_s << uR"({"classroom":"lab1","mID":$MB})"_s << 403 << notBound;
    // With no such mark there is no owner to compare, so the answer is 404 where another student's
    // mark gives 403.
    QTest::newRow("a practical test of no mark row")
        << a << u"task"_s << uR"({"classroom":"lab1","mID":999999})"_s << 404 << u"没有找到"_s;
    // Keys of a lab that shows them, or a lab that is no longer open.
    QTest::newRow("keys from a lab that shows answers")
        << a << u"paper"_s << uR"({"classroom":"lab2","sid":$A})"_s << 403 << u"网络"_s;
    QTest::newRow("answer after the end")
        << a << u"answer"_s
        << uR"({"classroom":"ended","sid":$A,"eid":$EA,"fillIn":false,"values":["B"]})"_s << 403
        << u"没有开放"_s;
    // A score is never sent: the service grades what the student did.
    QTest::newRow("a score as a number")
        << a << u"score"_s << uR"({"classroom":"lab1","sid":$A,"test":"chinese","score":100})"_s
        << 404 << u"没有这项服务"_s;
    // The record is complete in form, but no opening ever issued the token "none".
    QTest::newRow("a typing record of no test begun")
        << a << u"typing/record"_s
        << uR"({"classroom":"lab1","sid":$A,"record":{"test":"chinese","token":"none","textSha256":"","events":[],"end":"time","endMs":61000}})"_s
        << 404 << u"没有这次打字考试开始的记录"_s;
    // A file test's listing: the service grades only what is in the work folder.
    QTest::newRow("another's file test")
        << a << u"filetest"_s << uR"({"classroom":"lab1","sid":$B,"token":"f1","listing":[]})"_s
        << 403 << notBound;
    QTest::newRow("file test after the end")
        << a << u"filetest"_s << uR"({"classroom":"ended","sid":$A,"token":"f2","listing":[]})"_s
        << 403 << u"没有开放"_s;
    // Paths in a listing are relative to the work folder; one with ".." is refused as a bad
    // request, as is the absolute one in the next row.
    QTest::newRow("a listing that climbs out")
        << a << u"filetest"_s
        << uR"({"classroom":"lab1","sid":$A,"token":"f3","listing":[{"path":"../../etc/passwd","folder":false}]})"_s
        << 400 << u"不在工作文件夹里"_s;
    QTest::newRow("an absolute listing")
        << a << u"filetest"_s
        << uR"({"classroom":"lab1","sid":$A,"token":"f4","listing":[{"path":"/etc/passwd","folder":false}]})"_s
        << 400 << u"不在工作文件夹里"_s;
    QTest::newRow("a file test without a token")
        << a << u"filetest"_s << uR"({"classroom":"lab1","sid":$A,"listing":[]})"_s << 400
        << u"看不懂"_s;
    // What a database login could do and the service has no request for.
    for (const QString& name : {u"logout"_s, u"reset"_s, u"sql"_s, u"grant"_s, u"../classroom"_s})
        QTest::addRow("request %s", qPrintable(name))
            << a << name << uR"({"classroom":"lab1"})"_s << 404 << u"没有这项服务"_s;
    // Who asks.
    QTest::newRow("a classroom that does not exist")
        << a << u"classroom"_s << uR"({"classroom":"lab9"})"_s << 403 << u"没有本机设置的机房"_s;
    QTest::newRow("from outside the classroom's network")
        << u"192.168.9.9"_s << u"classroom"_s << uR"({"classroom":"lab1"})"_s << 403 << u"网络"_s;
    // The mapped form has to get the same refusal as the plain IPv4 address in the row above.
    QTest::newRow("an IPv4-mapped address outside it")
        << u"::ffff:192.168.9.9"_s << u"classroom"_s << uR"({"classroom":"lab1"})"_s << 403
        << u"网络"_s;
    // Bodies that could carry anything.
    QTest::newRow("a number that is SQL")
        << a << u"mark"_s << uR"({"classroom":"lab1","sid":"1 or 1=1"})"_s << 400 << u"看不懂"_s;
    QTest::newRow("an answer as a number")
        << a << u"answer"_s
        << uR"({"classroom":"lab1","sid":$A,"eid":$EA,"fillIn":false,"values":[1]})"_s << 400
        << u"看不懂"_s;
    QTest::newRow("an overlong answer")
        << a << u"answer"_s
        << uR"({"classroom":"lab1","sid":$A,"eid":$EA,"fillIn":false,"values":["$LONG"]})"_s
        << 400 << u"看不懂"_s;
    // The first answer is fine on its own, yet the whole list is refused. The snapshot shows that
    // its "B" was not stored either.
    QTest::newRow("one bad answer among answers at once")
        << a << u"answers"_s
        << uR"({"classroom":"lab1","sid":$A,"answers":[{"eid":$EA,"fillIn":false,"values":["B"]},{"eid":$EA,"fillIn":false,"values":["$LONG"]}]})"_s
        << 400 << u"看不懂"_s;
    QTest::newRow("answers at once that are no list")
        << a << u"answers"_s << uR"({"classroom":"lab1","sid":$A,"answers":{"eid":$EA}})"_s << 400
        << u"看不懂"_s;
    QTest::newRow("no answers at once")
        << a << u"answers"_s << uR"({"classroom":"lab1","sid":$A,"answers":[]})"_s << 400
        << u"看不懂"_s;
    // $MANY becomes 201 well-formed answers to his own question, so their number alone is the
    // reason for the refusal.
    QTest::newRow("more answers at once than a station sends")
        << a << u"answers"_s << uR"({"classroom":"lab1","sid":$A,"answers":[$MANY]})"_s << 400
        << u"看不懂"_s;
    // Hand-ins beyond what the tasks take.
    QTest::newRow("a workbook over the limit")
        << a << u"handin"_s
        << uR"({"classroom":"lab1","mID":$MA,"token":"t2","files":[{"name":"a.xlsx","data":"$BIG"}]})"_s
        << 413 << u"太大"_s;
    QTest::newRow("a workbook the tasks do not name")
        << a << u"handin"_s
        << uR"({"classroom":"lab1","mID":$MA,"token":"t3","files":[{"name":"b.xlsx","data":"UEs="}]})"_s
        << 400 << u"不是这次考试的工作簿"_s;
    QTest::newRow("a workbook outside the folder")
        << a << u"handin"_s
        << uR"({"classroom":"lab1","mID":$MA,"token":"t4","files":[{"name":"../a.xlsx","data":"UEs="}]})"_s
        << 400 << u"不是这次考试的工作簿"_s;
    // The names differ only in case and must count as one workbook, as they would be one file on
    // Windows.
    QTest::newRow("the same workbook twice")
        << a << u"handin"_s
        << uR"({"classroom":"lab1","mID":$MA,"token":"t5","files":[{"name":"a.xlsx","data":"UEs="},{"name":"A.XLSX","data":"UEs="}]})"_s
        << 400 << u"不是这次考试的工作簿"_s;
}

void TestAttacks::refused()
{
    QFETCH(QString, peer);
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, says);
    QStringList many;
    // The entries still contain $EA, so they have to go into the body before $EA is replaced.
    for (int i = 0; i < 201; ++i)
        many << uR"({"eid":$EA,"fillIn":false,"values":["A"]})"_s;
    // The order matters because some placeholders begin with another one: $MANY must go before $MA
    // and $BIG before $B. With a sid of 2, replacing $B first would turn $BIG into "2IG".
    body.replace(u"$MANY"_s, many.join(u','))
        .replace(u"$LONG"_s, QString(4001, u'x'))
        .replace(u"$BIG"_s, QString::fromLatin1(QByteArray(2000, 'x').toBase64()))
        .replace(u"$MA"_s, QString::number(markOf(m_a)))
        .replace(u"$MB"_s, QString::number(markOf(m_b)))
        .replace(u"$EA"_s, QString::number(eidOf(m_a)))
        .replace(u"$EB"_s, QString::number(eidOf(m_b)))
        .replace(u"$A"_s, QString::number(m_a))
        .replace(u"$B"_s, QString::number(m_b))
        .replace(u"$C"_s, QString::number(m_c));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    // A typing slip in the table would otherwise reach the service as an empty object and could
    // pass as a refusal for the wrong reason.
    QVERIFY2(doc.isObject(), qPrintable(error.errorString()));

    const QString before = snapshot();
    const service::Reply reply = ask(peer, name, doc.object());
    QCOMPARE(reply.status, status);
    if (!says.isEmpty())
        QVERIFY2(reply.body.value(u"error"_s).toString().contains(says),
                 qPrintable(reply.body.value(u"error"_s).toString()));
    // Holds for the rows with status 200 as well: they are accepted but change nothing.
    QCOMPARE(snapshot(), before);
}

// Yields a record the service would accept if it had seen the time pass: the token comes from a
// real opening, the events from a local session on the same text. Tests then change one part of
// it.
typing::Record TestAttacks::chineseRecord(const QString& peer, const QString& room, int sid,
                                          const QString& typed, qint64 msEach)
{
    const service::Reply begun =
        ask(peer, u"typing"_s, {{u"classroom"_s, room}, {u"sid"_s, sid}, {u"test"_s, u"chinese"_s}});
    // If the opening is refused, the token is simply empty; this helper does not check the status
    // itself.
    const QString token = begun.body.value(u"token"_s).toString();
    qint64 now = 0;
    // The session reads `now` by reference, so assigning to it moves the clock and a whole minute
    // passes without waiting.
    typing::Session s(typing::Test::Chinese, kText, 1, [&now] { return now; });
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // The first key falls at 1000 ms. Five characters at the default pace end at 5000; 60
        // characters 20 ms apart end at 1000 + 59·20 = 2180.
        now = 1000 + i * msEach;
        s.take({0, typing::Event::Kind::Commit, typed.mid(i, 1)});
    }
    // 61000 is one minute after the first key. The maximum keeps the clock from running backwards
    // when the keys take longer than that.
    now = std::max<qint64>(now, 61000);
    // The session must look at the clock once more to notice that the time is up, before its end
    // is read below.
    s.tick();
    return {typing::Test::Chinese, token, typing::articleDigest(kText), s.events(), s.end(), now};
}

// What a student could send as his typing test's record, besides the one the window makes.
void TestAttacks::forgedTypingRecord_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // The record claims 61000 ms, but the service has seen only the moments since the opening, and
    // the 5000 ms of slack given to this case do not cover the gap.
    QTest::newRow("longer than the service saw") << u"now"_s << 400 << u"比考试服务器看到的"_s;
    QTest::newRow("another student's") << u"other"_s << 403 << u"不是在这台电脑上登录"_s;
    QTest::newRow("another text's") << u"text"_s << 400 << u"不是按这次考试的文本"_s;
    QTest::newRow("another test's") << u"test"_s << 400 << u"看不懂"_s;
    QTest::newRow("ended before the time") << u"short"_s << 400 << u"没有到考试结束"_s;
    QTest::newRow("keys out of order") << u"order"_s << 400 << u"不完整"_s;
    QTest::newRow("after the end") << u"ended"_s << 403 << u"没有开放"_s;
    // Opened again: the first opening's token is no test's any more, and no row is added.
    QTest::newRow("an earlier opening's") << u"stale"_s << 404 << u"开始的记录"_s;
    // Beyond a person's pace: stored and graded, and marked for the teacher.
    QTest::newRow("faster than a person") << u"fast"_s << 200 << QString();
}

// Each case starts from a well-formed record and spoils one thing, so the expected refusal can
// have no other cause. The names in the data table select the branch below.
void TestAttacks::forgedTypingRecord()
{
    QFETCH(QString, forgery);
    QFETCH(int, status);
    QFETCH(QString, says);
    const QString a = u"10.1.0.5"_s;
    // In the ended case the opening goes to the ended room too, so the record is sent to the same
    // room that issued its token.
    const QString room = forgery == u"ended" ? u"ended"_s : u"lab1"_s;
    const bool fast = forgery == u"fast";
    // The fast case types the text three times, 60 characters in little over a second; the others
    // type five characters in five seconds.
    typing::Record r = chineseRecord(a, room, m_a, fast ? kText.repeated(3) : kText.left(5),
                                     fast ? 20 : 1000);
    QString peer = a;
    int sid = m_a;
    if (forgery == u"other") { // B sends what A began
        peer = u"10.1.0.6"_s;
        sid = m_b;
    } else if (forgery == u"text") {
        // A valid digest of a different text, so that the comparison with the exam's text refuses
        // it and not its form.
        r.textSha256 = typing::articleDigest(u"另一篇"_s);
    } else if (forgery == u"test") {
        r.test = typing::Test::English;
    } else if (forgery == u"short") {
        // The record still says it ended by time, but 30000 ms is only about half way to the 61000
        // at which the minute is over.
        r.endMs = 30000;
    } else if (forgery == u"order") {
        // Only the times change places, so the characters stay in order while the clock steps back
        // from the second event to the third.
        std::swap(r.events[0].ms, r.events[1].ms);
    } else if (forgery == u"stale") {
        // Opens the test a second time and ignores the new token: `r` keeps the first one, which
        // must no longer be accepted.
        QCOMPARE(ask(a, u"typing"_s,
                     {{u"classroom"_s, room}, {u"sid"_s, m_a}, {u"test"_s, u"chinese"_s}})
                     .status,
                 200);
    }
    const QJsonObject body{{u"classroom"_s, room},
                           {u"sid"_s, sid},
                           {u"record"_s, typing::recordJson(r)}};
    // The records span a minute the test has not waited for: only "now" keeps the real slack.
    const service::Reply reply =
        ask(peer, u"typing/record"_s, body, forgery == u"now" ? 5000 : 3600000);
    QCOMPARE(reply.status, status);
    if (!says.isEmpty())
        QVERIFY2(reply.body.value(u"error"_s).toString().contains(says),
                 qPrintable(reply.body.value(u"error"_s).toString()));
    // Looks at the first student's row even when the second one sent the record, since the opening
    // was his.
    const core::Rows stored = testdb::select(
        u"select r.score, r.flags, m.mChinese from testrecord r join mark m on m.mID = r.mID\n"
        u"where r.sid=:s"_s,
        {{u"s"_s, m_a}});
    // The opening itself adds the row, with no score yet. So there is one row whether the record
    // is refused or graded, and a second opening must not make it two.
    QCOMPARE(stored.size(), 1);
    if (status == 200) {
        QVERIFY(!stored.first().text(u"flags"_s).isEmpty());
        // The score must arrive in both places, the test's own row and the mark, and the flags
        // both in the row and in the reply.
        QCOMPARE(stored.first().text(u"mChinese"_s), stored.first().text(u"score"_s));
        QVERIFY(!reply.body.value(u"flags"_s).toArray().isEmpty());
    } else {
        // A refused record leaves the opened test without a score, so nothing reaches the mark.
        QVERIFY(stored.first().isNull(u"score"_s));
        QVERIFY(stored.first().isNull(u"mChinese"_s));
    }
}

// Counterpart to the refusals, which a service that refused everything would pass too. The steps
// build on each other: the audit count further down includes the single answer stored first.
void TestAttacks::ownRequestsGoThrough()
{
    // The same service lets the student at 10.1.0.5 do his own exam.
    const QString a = u"10.1.0.5"_s;
    const QString room = u"lab1"_s;
    // He is already bound to this address by init(), and logging in again from the same computer
    // must still work.
    QCOMPARE(ask(a, u"login"_s, {{u"classroom"_s, room}, {u"sid"_s, m_a}}).status, 200);
    const service::Reply paper = ask(a, u"paper"_s, {{u"classroom"_s, room}, {u"sid"_s, m_a}});
    QCOMPARE(paper.status, 200);
    const QJsonObject q = paper.body.value(u"questions"_s).toArray().first().toObject();
    QVERIFY(q.value(u"answer"_s).isNull()); // no key while the exam is sat
    QCOMPARE(ask(a, u"answer"_s,
                 {{u"classroom"_s, room},
                  {u"sid"_s, m_a},
                  {u"eid"_s, eidOf(m_a)},
                  {u"fillIn"_s, false},
                  {u"values"_s, QJsonArray{u"C"_s}}})
                 .status,
             200);
    QCOMPARE(testdb::select(u"select studentAnswer from exam where Eid=:e"_s, {{u"e"_s, eidOf(m_a)}})
                 .first()
                 .text(0),
             u"C"_s);
    // What waited during an outage, at once: stored in order, each recorded as the station's.
    const QJsonObject choice{{u"eid"_s, eidOf(m_a)}, {u"fillIn"_s, false}};
    // Both are copies of `choice`, so each insert gives its own list of values to the same eid.
    QJsonObject first = choice, second = choice;
    first.insert(u"values"_s, QJsonArray{u"A"_s});
    second.insert(u"values"_s, QJsonArray{u"D"_s});
    const service::Reply many =
        ask(a, u"answers"_s,
            {{u"classroom"_s, room}, {u"sid"_s, m_a}, {u"answers"_s, QJsonArray{first, second}}});
    QCOMPARE(many.status, 200);
    // One entry for each answer sent, and both are true although the second overwrites the first.
    QCOMPARE(many.body.value(u"stored"_s).toArray(), (QJsonArray{true, true}));
    QCOMPARE(
        testdb::select(u"select studentAnswer from exam where Eid=:e"_s, {{u"e"_s, eidOf(m_a)}})
            .first()
            .text(0),
        u"D"_s);
    const core::Rows answered = testdb::select(
        u"select clientAddr, newValue from scoreaudit where col='studentAnswer' order by aid"_s);
    // One entry from the single answer "C" and two from the list, "A" and "D". Index 1 is thus the
    // first answer of the list and index 2 the last.
    QCOMPARE(answered.size(), 3);
    QCOMPARE(answered.at(1).text(0), a);
    QCOMPARE(answered.at(2).text(1), u"D"_s);
    // Built once and sent twice below: calling chineseRecord again would open the test anew and
    // change the token, and the second send would be no retry.
    const QJsonObject record{{u"classroom"_s, room},
                             {u"sid"_s, m_a},
                             {u"record"_s, typing::recordJson(chineseRecord(a, room, m_a,
                                                                            kText.left(5)))}};
    // The hour of slack stands in for the minute that the record spans but the test has not
    // waited.
    const service::Reply graded = ask(a, u"typing/record"_s, record, 3600000);
    QCOMPARE(graded.status, 200);
    QCOMPARE(graded.body.value(u"total"_s).toInt(), 50); // 5 a minute, none wrong: 10·5
    QCOMPARE(ask(a, u"typing/record"_s, record, 3600000).body, graded.body); // a retry
    QCOMPARE(ask(a, u"handin"_s,
                 {{u"classroom"_s, room},
                  {u"mID"_s, markOf(m_a)},
                  {u"token"_s, u"t9"_s},
                  {u"files"_s, QJsonArray{QJsonObject{{u"name"_s, u"a.xlsx"_s},
                                                      {u"data"_s, u"UEs="_s}}}}})
                 .status,
             200);
    // The record names the station, not the service.
    const core::Rows audit = testdb::select(
        u"select clientAddr, app from scoreaudit where col='mChinese' and sid=:s"_s,
        {{u"s"_s, m_a}});
    // Two sends but one entry: the retry got the same reply without writing the score again.
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit.first().text(0), a);
    QVERIFY(audit.first().text(1).startsWith(u"student 判卷记录 "_s));
}

// Answers that share one transaction: a refused one among them is refused alone, and the
// others are stored, each recorded as the station that sent it.
void TestAttacks::refusedInsideABatch()
{
    // Builds one complete request for each answer, so that sender, room and student can differ
    // within the batch.
    const auto answer = [](const QString& peer, const QString& room, int sid, int eid,
                           const QString& value) {
        return service::Request{QHostAddress(peer),
                                u"student"_s,
                                u"answer"_s,
                                {{u"classroom"_s, room},
                                 {u"sid"_s, sid},
                                 {u"eid"_s, eid},
                                 {u"fillIn"_s, false},
                                 {u"values"_s, QJsonArray{value}}}};
    };
    const int ea = eidOf(m_a);
    const int eb = eidOf(m_b);
    // Two of the five must fail, one by its address and one by its room, and they stand between
    // good ones. A refusal that undid the shared transaction would lose the "C" stored before it.
    const std::vector<service::Request> batch = {
        answer(u"10.1.0.5"_s, u"lab1"_s, m_b, eb, u"A"_s), // b's row from a's station
        answer(u"10.1.0.5"_s, u"lab1"_s, m_a, ea, u"C"_s),
        answer(u"10.1.0.6"_s, u"ended"_s, m_b, eb, u"B"_s), // a lab whose exam ended
        answer(u"10.1.0.6"_s, u"lab1"_s, m_b, eb, u"D"_s),
        answer(u"10.1.0.5"_s, u"lab1"_s, m_a, ea, u"B"_s), // changed his mind: the later holds
    };
    const std::vector<service::Reply> replies = service::handleTogether(batch, {});
    QCOMPARE(int(replies.size()), 5);
    // The replies stand in the order of the requests, so each index can be matched with its line
    // in the batch.
    const QList<int> statuses = {replies[0].status, replies[1].status, replies[2].status,
                                 replies[3].status, replies[4].status};
    QCOMPARE(statuses, (QList<int>{403, 200, 403, 200, 200}));
    const auto stored = [](int eid) {
        return testdb::select(u"select studentAnswer from exam where Eid=:e"_s, {{u"e"_s, eid}})
            .first()
            .text(0);
    };
    // The first student's row took "C" and then "B". The second one's row was aimed at by "A", "B"
    // and "D", of which only "D" was allowed.
    QCOMPARE(stored(ea), u"B"_s);
    QCOMPARE(stored(eb), u"D"_s);
    const core::Rows audit = testdb::select(
        u"select sid, clientAddr, newValue from scoreaudit where col='studentAnswer' order by aid"_s);
    QStringList rows;
    // Ids vary from run to run, so they are turned into letters for the comparison; a sid other
    // than the first student's counts as b.
    for (const core::Record& r : audit)
        rows << u"%1 %2 %3"_s.arg(r.text(0) == QString::number(m_a) ? u"a"_s : u"b"_s, r.text(1),
                                  r.text(2));
    // Refused answers leave no entry. The first student's two entries come before the second one's
    // although "D" precedes his "B" in the batch: the order holds for each student, not across the
    // batch.
    QCOMPARE(rows, (QStringList{u"a 10.1.0.5 C"_s, u"a 10.1.0.5 B"_s, u"b 10.1.0.6 D"_s}));
}

QTEST_GUILESS_MAIN(TestAttacks)
#include "tst_attacks.moc"
