// SPDX-License-Identifier: GPL-3.0-or-later
#include "api.h"

#include "core/database.h"
#include "core/network.h"
#include "core/sql.h"
#include "core/stationaudit.h"
#include "core/tasksets.h"
#include "records.h"
#include "rules/filegrading.h"
#include "rules/typingsession.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace service {

namespace {

// A request the service will not do; its text is what the station shows.
struct Refusal
{
    int status = 403;
    QString text;
    // Merged into the reply's body beside the error text, as the holder's address is when a login
    // is refused with 409.
    QJsonObject extra;
};

// Ends the request by throwing; handleOnce turns the Refusal into the reply. Thrown inside write
// or storeGraded, it leaves before the commit is reached.
[[noreturn]] void refuse(int status, const QString& text, const QJsonObject& extra = {})
{
    throw Refusal{status, text, extra};
}

// For a body that is malformed or contradicts itself; the one general text does not say which
// field was wrong.
[[noreturn]] void badRequest()
{
    refuse(400, u"考试服务器看不懂这个请求，请关闭程序后重新打开；仍然不行请找老师处理。"_s);
}

// Lengths are counted as QString counts them, in UTF-16 units and not in bytes.
constexpr qsizetype kMaxKeyChars = 200;
// Holds for each value, so a fill-in answer may carry four times as much.
constexpr qsizetype kMaxAnswerChars = 4000;
// A longer list is refused as a whole, with nothing of it stored.
constexpr qsizetype kMaxAnswersAtOnce = 200;

// Returns the field as sent, not trimmed. A missing field, another type or too long a text is
// refused, but an empty string passes: a caller that needs content checks for it, as filetest does
// with its token.
QString text(const QJsonObject& body, const QString& name, qsizetype maxChars = kMaxKeyChars)
{
    const QJsonValue v = body.value(name);
    if (!v.isString() || v.toString().size() > maxChars)
        badRequest();
    return v.toString();
}

// Whole numbers only, as the keys of rows are; a number sent as text is taken too.
qlonglong integer(const QJsonObject& body, const QString& name)
{
    const QJsonValue v = body.value(name);
    if (v.isDouble()) {
        // 12.0 is taken as 12, while 12.5 fails the comparison with its floor. The bound of 1e15
        // lies below 2^53 (about 9e15), up to which a double holds each whole number exactly.
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return qlonglong(d);
    } else if (v.isString()) {
        // Text may have spaces around it, so " 12 " gives 12; "12.5" and an empty string fail the
        // conversion. The range is the same as for numbers.
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (ok && n > -1000000000000000LL && n < 1000000000000000LL)
            return n;
    }
    // Reached from both branches and for other types; badRequest does not return, so no value is
    // needed here.
    badRequest();
}

// NULL stays null, so that a score not yet given differs from 0. Binary values become base64 text
// and numbers become doubles, which are exact for whole numbers up to 2^53; other types go out as
// text.
QJsonValue json(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return v.toString();
    }
}

// Only the named columns leave the service, so the select * behind a row can fetch more than the
// station is given.
QJsonObject objectOf(const core::Record& row, const QStringList& columns)
{
    QJsonObject o;
    for (const QString& c : columns)
        o.insert(c, json(row.value(c)));
    return o;
}

// Who asks: the address and the classroom it names, checked against the classroom's network.
struct Asker
{
    // As addressText writes it. LoginIP is stored and compared in this form.
    QString address;
    // Lifts the rule of one student per computer in login.
    bool loopback = false;
    // Cut to 40 characters. It goes into the audit and decides nothing.
    QString program;
    QString classroom;
    // The classroom's row as read for this request or its batch. The exam, the class and the names
    // of the task sets come from it, not from what the station sends.
    core::Record room;

    QString exam() const { return room.text(u"nowExam"_s); }
    // Login needs only the exam's name; storing results needs begintest to be exactly this word as
    // well.
    bool examOpen() const { return !exam().isEmpty() && room.text(u"begintest"_s) == u"开始"; }
};

// Classroom rows read in one transaction: the same for each of its requests.
using Rooms = QHash<QString, core::Rows>;

// Runs before each handler. The station names its own classroom, so the check of the peer's
// address against that classroom's network is what ties the name to the computer. With `rooms`
// given, the requests of one batch share a single read of the row.
Asker identify(const Request& r, Rooms* rooms = nullptr)
{
    Asker a;
    a.address = addressText(r.peer);
    a.loopback = r.peer.isLoopback();
    a.program = r.program.left(40);
    a.classroom = text(r.body, u"classroom"_s);
    core::Rows rows;
    // An empty result is kept as well: a second request naming the same unknown classroom is
    // refused without another select.
    if (rooms && rooms->contains(a.classroom)) {
        rows = rooms->value(a.classroom);
    } else {
        core::Statement ADOQuerySystemset(u"select * from classroom\nwhere classroom=:classroom"_s);
        rows = ADOQuerySystemset.select({{u"classroom"_s, a.classroom}});
        if (rooms)
            rooms->insert(a.classroom, rows);
    }
    if (a.classroom.trimmed().isEmpty() || rows.isEmpty())
        refuse(403, u"考试系统里没有本机设置的机房“%1”，请找老师处理。"_s.arg(a.classroom));
    a.room = rows.first();
    if (!core::addressAllowed(r.peer, a.room.text(u"network"_s)))
        refuse(403,
               u"这台电脑（%1）不在机房“%2”的网络里，请找老师处理。"_s.arg(a.address, a.classroom));
    return a;
}

// Called where answers, scores and workbooks are stored. login, paper and typing do without it, so
// a student can log in and read the paper while saving is closed.
void requireOpen(const Asker& a)
{
    if (!a.examOpen())
        refuse(403, u"考试现在没有开放，不能保存。请找老师处理。"_s);
}

const QString kNotBound = u"这名学生不是在这台电脑上登录的，不能保存。请找老师处理。"_s;

// The student's mark row of the classroom's exam, bound to the asking address, of a student of
// the class the classroom has open: a classroom that shows its answers gives nothing to a
// student of another lab's class.
core::Record boundMark(const Asker& a, qlonglong sid)
{
    core::Statement ADOQueryMark(
        u"select m.* from mark m join students s on s.sid = m.sid\n"
        u"where m.ExamName=:ExamName and m.sid=:sid and m.LoginIP=:LoginIP\n"
        u"  and s.sGrade=:sGrade and s.sClass=:sClass"_s);
    const core::Rows rows = ADOQueryMark.select({{u"ExamName"_s, a.exam()},
                                                 {u"sid"_s, sid},
                                                 {u"LoginIP"_s, a.address},
                                                 {u"sGrade"_s, a.room.text(u"nowgrade"_s)},
                                                 {u"sClass"_s, a.room.text(u"nowClass"_s)}});
    // An empty exam name is refused even if a row should match it. One text covers a missing mark
    // row, another computer and another class alike.
    if (a.exam().isEmpty() || rows.isEmpty())
        refuse(403, kNotBound);
    return rows.first();
}

// For requests that name a mark row and not a student. The first select only tells whose row it
// is; boundMark then checks that student for the current exam. The row it finds has to be the one
// asked for, so a mark id from the same student's earlier exam is refused.
core::Record boundMarkById(const Asker& a, qlonglong markId)
{
    core::Statement ADOQueryMark(u"select sid from mark\nwhere mID=:mID"_s);
    const core::Rows rows = ADOQueryMark.select({{u"mID"_s, markId}});
    if (rows.isEmpty())
        refuse(404, u"没有找到你的考试记录（编号 %1），请找老师处理 "_s.arg(markId));
    const core::Record m = boundMark(a, rows.first().value(u"sid"_s).toLongLong());
    if (m.value(u"mID"_s).toLongLong() != markId)
        refuse(403, kNotBound);
    return m;
}

const QString kStoredAlready = u"这项成绩已经保存过，不能再改。请找老师处理。"_s;

// A write of a station: one transaction, recorded as the station's.
void write(const Asker& a, const std::function<void()>& statements)
{
    // A refusal thrown by `statements` passes through before finish and commit, so half of a write
    // is never committed. finish comes first, while the transaction is still open.
    core::Transaction transaction;
    core::StationAudit audit(a.address, a.program);
    statements();
    audit.finish();
    transaction.commit();
}

// What a station sees of its classroom's row. Other columns, such as network and nowFileTask, are
// not sent, and a new one reaches the stations only when it is added here.
const QStringList kClassroomFields = {
    u"nowExam"_s,   u"nowgrade"_s,    u"nowClass"_s,  u"Englist"_s,     u"Chinese"_s,
    u"LiLun"_s,     u"Windows"_s,     u"Excel"_s,     u"EnglistTime"_s, u"ChineseTime"_s,
    u"LiLunTime"_s, u"WinTestTime"_s, u"begintest"_s, u"testdisk"_s,    u"showAnswer"_s};

// Needs no query, since identify has read the row already. The values go out as text, numbers
// included.
QJsonObject classroom(const Asker& a, const QJsonObject&)
{
    QJsonObject fields;
    for (const QString& f : kClassroomFields)
        fields.insert(f, a.room.text(f));
    return {{u"classroom"_s, fields}};
}

// Looks the number up in the class the classroom has open. The list can hold none, one or several
// students; an unknown number is an empty list and not a refusal.
QJsonObject student(const Asker& a, const QJsonObject& body)
{
    const qlonglong number = integer(body, u"number"_s);
    core::Statement ADOQueryStudent(u"select sid, sNo, sName from students\n"
                                    u"where sGrade= :sGrade and sclass= :sClass  and sNo= :sNo"_s);
    QJsonArray found;
    for (const core::Record& r : ADOQueryStudent.select({{u"sGrade"_s, a.room.text(u"nowgrade"_s)},
                                                         {u"sClass"_s, a.room.text(u"nowClass"_s)},
                                                         {u"sNo"_s, number}}))
        found.append(objectOf(r, {u"sid"_s, u"sNo"_s, u"sName"_s}));
    return {{u"students"_s, found}};
}

// Binds the student's mark row of the current exam to the asking address, which boundMark then
// demands of the later requests. A second login from the same computer is accepted and only renews
// the login time.
QJsonObject login(const Asker& a, const QJsonObject& body)
{
    const qlonglong sid = integer(body, u"sid"_s);
    if (a.exam().isEmpty())
        refuse(403, u"老师还没有允许登录，请稍候。"_s);
    // The sid comes from the station, so it has to belong to the open class before anything is
    // bound.
    core::Statement inClass(u"select sid from students\n"
                            u"where sid=:sid and sGrade=:sGrade and sClass=:sClass"_s);
    if (inClass
            .select({{u"sid"_s, sid},
                     {u"sGrade"_s, a.room.text(u"nowgrade"_s)},
                     {u"sClass"_s, a.room.text(u"nowClass"_s)}})
            .isEmpty())
        refuse(403, u"这名学生不在本机房正在考试的班级里，请找老师处理。"_s);
    QJsonObject reply{{u"bound"_s, true}};
    write(a, [&] {
        core::Statement ADOQueryCheckIp(
            u"select * from mark\nwhere ExamName=:ExamName and sId=:sId"_s);
        const core::Rows rows =
            ADOQueryCheckIp.select({{u"ExamName"_s, a.exam()}, {u"sId"_s, sid}});
        // Without a score row there is nothing to hold; the login goes on as it always has.
        if (rows.isEmpty())
            return;
        // Empty means free, and the own address means a repeated login. With another address the
        // refusal names that computer, both in its text and in `holder`.
        const QString holder = rows.first().text(u"LoginIP"_s);
        if (!holder.isEmpty() && holder != a.address)
            refuse(409,
                   u"你已经在：   "_s + holder + u"  号的电脑考试，不能登录，请老师处理....."_s,
                   {{u"holder"_s, holder}});
        // One computer sits one student; on the service's own machine (a lab of one) any number.
        if (!a.loopback) {
            // Leaving out the student's own sid keeps a repeated login from being taken for a
            // second student.
            core::Statement other(u"select sid from mark\n"
                                  u"where ExamName=:ExamName and LoginIP=:LoginIP and sid<>:sid"_s);
            if (!other
                     .select(
                         {{u"ExamName"_s, a.exam()}, {u"LoginIP"_s, a.address}, {u"sid"_s, sid}})
                     .isEmpty())
                refuse(409, u"这台电脑上已经有另一名学生登录了，不能再登录，请老师处理....."_s);
        }
        // The last condition repeats the holder check within the update itself: a row bound to
        // another computer since the read above is left alone, and the count is 0.
        core::Statement QMarkIP(u"update mark\n"
                                u"set LoginIP= :LoginIP,logindatetime= :logindatetime\n"
                                u"where ExamName=:ExamName and sId=:sId\n"
                                u"  and (LoginIP is null or LoginIP='' or LoginIP= :LoginIP)"_s);
        const int touched = QMarkIP.exec(
            {{u"LoginIP"_s, a.address},
             {u"logindatetime"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)},
             {u"ExamName"_s, a.exam()},
             {u"sId"_s, sid}});
        if (touched == 0) {
            // Another computer bound it between the read and the update: name that one.
            const core::Rows now =
                ADOQueryCheckIp.select({{u"ExamName"_s, a.exam()}, {u"sId"_s, sid}});
            const QString winner = now.isEmpty() ? QString() : now.first().text(u"LoginIP"_s);
            if (!winner.isEmpty() && winner != a.address)
                refuse(409,
                       u"你已经在：   "_s + winner + u"  号的电脑考试，不能登录，请老师处理....."_s,
                       {{u"holder"_s, winner}});
            // No other computer shows up in the second read, so there is none to name and the
            // student is asked to try again.
            refuse(409, u"登录没有成功，请再试一次。"_s);
        }
    });
    return reply;
}

const QStringList kMarkFields = {u"mID"_s,      u"sid"_s,      u"ExamName"_s,
                                 u"mEnglist"_s, u"mChinese"_s, u"mLiLun"_s,
                                 u"mSystem"_s,  u"mExcel"_s,   u"LoginIP"_s};

// Needs the binding but no open exam: the scores can be read after saving has closed, as long as
// the classroom still names the exam. Scores not given yet arrive as null.
QJsonObject mark(const Asker& a, const QJsonObject& body)
{
    const core::Record m = boundMark(a, integer(body, u"sid"_s));
    return {{u"mark"_s, objectOf(m, kMarkFields)}};
}

// Goes together with the select in paper: a new column has to be added in both places to reach the
// station with its value.
const QStringList kPaperFields = {u"Eid"_s,
                                  u"Eorder"_s,
                                  u"ExamName"_s,
                                  u"sID"_s,
                                  u"QID"_s,
                                  u"ntype"_s,
                                  u"title"_s,
                                  u"A"_s,
                                  u"B"_s,
                                  u"C"_s,
                                  u"D"_s,
                                  u"blanks"_s,
                                  u"pic"_s,
                                  u"score"_s,
                                  u"answer"_s,
                                  u"studentAnswer"_s,
                                  u"studentAnswer2"_s,
                                  u"studentAnswer3"_s,
                                  u"studentAnswer4"_s};

QJsonObject paper(const Asker& a, const QJsonObject& body)
{
    const qlonglong sid = integer(body, u"sid"_s);
    // Called for its refusal alone. The query below takes the sid from the request, and this is
    // what limits it to a student logged in at this address.
    boundMark(a, sid);
    // The view gives the keys only while this classroom shows the answers of this exam.
    core::Statement QstTest(
        u"SELECT Eid,Eorder,ExamName,sID,QID, "
        u"studentAnswer,studentAnswer2,studentAnswer3,studentAnswer4,ntype,title,A, "
        u"B,C,D,blanks,pic,score,answer\n"
        u"FROM stationpaper\n"
        u"where classroom=:classroom and sID=:sid and ExamName=:Examname\n"
        u"order by ntype,Eorder"_s);
    QJsonArray questions;
    for (const core::Record& r : QstTest.select(
             {{u"classroom"_s, a.classroom}, {u"sid"_s, sid}, {u"Examname"_s, a.exam()}}))
        questions.append(objectOf(r, kPaperFields));
    return {{u"questions"_s, questions}, {u"showAnswer"_s, a.room.text(u"showAnswer"_s) == u"T"}};
}

// One answer of a request: the exam row, which kind, its values.
struct AnswerPiece
{
    qlonglong eid = 0;
    // True for a fill-in question with four values, false for a single value.
    bool fillIn = false;
    // One or four entries, as answerPiece has checked. A JSON null becomes an empty QVariant here.
    QVariantList values;
};

// Reads one answer or refuses the request. It touches no database, so a whole list can be checked
// before the first write.
AnswerPiece answerPiece(const QJsonObject& body)
{
    AnswerPiece piece;
    piece.eid = integer(body, u"eid"_s);
    const QJsonValue fillIn = body.value(u"fillIn"_s);
    const QJsonValue values = body.value(u"values"_s);
    if (!fillIn.isBool() || !values.isArray())
        badRequest();
    piece.fillIn = fillIn.toBool();
    const QJsonArray list = values.toArray();
    // A fill-in has to bring all four values, because storeAnswer overwrites the four columns
    // together; a value left out would empty its column.
    if (list.size() != (piece.fillIn ? 4 : 1))
        badRequest();
    for (const QJsonValue& x : list) {
        if (x.isNull())
            piece.values.append(QVariant());
        else if (x.isString() && x.toString().size() <= kMaxAnswerChars)
            piece.values.append(x.toString());
        else
            badRequest();
    }
    return piece;
}

// Inside write(), the student bound: the rows written (none: the paper was made anew since,
// and there is nothing to write the answer to).
int storeAnswer(const Asker& a, qlonglong sid, const AnswerPiece& piece)
{
    const QVariantList& v = piece.values;
    if (piece.fillIn) {
        // The student and the exam are asked for besides the eid, so an eid from another student's
        // paper matches no row and the result is 0.
        core::Statement QAnswertiankong(
            u"update exam\nset  studentanswer= :studentanswer,studentanswer2= "
            u":studentanswer2,studentanswer3= :studentanswer3,studentanswer4= "
            u":studentanswer4\nwhere eid= :eid and sId= :sId and ExamName= :ExamName"_s);
        return QAnswertiankong.exec({{u"studentanswer"_s, v.value(0)},
                                     {u"studentanswer2"_s, v.value(1)},
                                     {u"studentanswer3"_s, v.value(2)},
                                     {u"studentanswer4"_s, v.value(3)},
                                     {u"eid"_s, piece.eid},
                                     {u"sId"_s, sid},
                                     {u"ExamName"_s, a.exam()}});
    }
    core::Statement QAnswer(u"update exam\nset  studentanswer= :studentanswer\n"
                            u"where eid= :eid and sId= :sId and ExamName= :ExamName"_s);
    return QAnswer.exec({{u"studentanswer"_s, v.value(0)},
                         {u"eid"_s, piece.eid},
                         {u"sId"_s, sid},
                         {u"ExamName"_s, a.exam()}});
}

// The form and the open exam are checked before the transaction starts, the binding inside it
// together with the update. `stored` is false when no row matched, which is a normal reply and not
// a refusal.
QJsonObject answer(const Asker& a, const QJsonObject& body)
{
    const qlonglong sid = integer(body, u"sid"_s);
    const AnswerPiece piece = answerPiece(body);
    requireOpen(a);
    int rows = 0;
    write(a, [&] {
        boundMark(a, sid);
        rows = storeAnswer(a, sid, piece);
    });
    return {{u"stored"_s, rows > 0}};
}

// What a station kept of one student while the service was out of reach, in the order given:
// one request and one commit instead of one each.
QJsonObject answers(const Asker& a, const QJsonObject& body)
{
    const qlonglong sid = integer(body, u"sid"_s);
    const QJsonValue list = body.value(u"answers"_s);
    // An empty list is refused too. The limit keeps one transaction to at most 200 updates.
    if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > kMaxAnswersAtOnce)
        badRequest();
    // Each piece is read before the write begins: one malformed answer refuses the request while
    // nothing has been stored.
    std::vector<AnswerPiece> pieces;
    for (const QJsonValue& x : list.toArray()) {
        if (!x.isObject())
            badRequest();
        pieces.push_back(answerPiece(x.toObject()));
    }
    requireOpen(a);
    // One flag for each piece, in the order sent, so that the station can match them. A piece
    // without a row gives false and does not stop those after it.
    QJsonArray stored;
    write(a, [&] {
        boundMark(a, sid);
        for (const AnswerPiece& piece : pieces)
            stored.append(storeAnswer(a, sid, piece) > 0);
    });
    return {{u"stored"_s, stored}};
}

// The record already stored under this token (a repeat after a lost reply), as its reply.
std::optional<QJsonObject> repeated(const Asker& a, qlonglong sid, const QString& token,
                                    const QString& test)
{
    const std::optional<records::Stored> earlier = records::byToken(token);
    if (!earlier)
        return std::nullopt;
    // Knowing a token is not enough for its result: the student must be bound to this address, and
    // the record must belong to the same mark row and the same test.
    const core::Record m = boundMark(a, sid);
    if (earlier->markId != m.value(u"mID"_s).toLongLong() || earlier->test != test)
        badRequest();
    return records::reply(*earlier);
}

// A score that is the grading of a record: the record and the score in one transaction, the
// score once, its audit rows naming the record it came from. `keep` stores the record and
// gives its id.
QJsonObject storeGraded(const Asker& a, qlonglong sid, const QString& column,
                        const records::Graded& graded,
                        const std::function<qlonglong(qlonglong markId)>& keep)
{
    requireOpen(a);
    core::Transaction transaction;
    const core::Record m = boundMark(a, sid);
    // Looked at before `keep`, so that no record is made for a test that has its score.
    if (!m.isNull(column))
        refuse(403, kStoredAlready);
    const qlonglong markId = m.value(u"mID"_s).toLongLong();
    // The record comes first because the audit entry names its id.
    const qlonglong rid = keep(markId);
    core::StationAudit audit(a.address, u"%1 判卷记录 %2"_s.arg(a.program).arg(rid));
    // The column's name is put into the text because a placeholder can only carry a value. The
    // callers pass fixed names: mEnglist, mChinese or mSystem.
    core::Statement store(
        u"update mark\nset %1=:score\nwhere mID=:mID and %1 is null"_s.arg(column));
    // No row touched means that a score appeared after the check above. The refusal leaves before
    // the commit, so the new record is not committed without its score.
    if (store.exec({{u"score"_s, graded.score}, {u"mID"_s, markId}}) == 0)
        refuse(403, kStoredAlready);
    audit.finish();
    transaction.commit();
    // Repeats are answered through records::reply as well, so the first reply and a later one are
    // built alike.
    return records::reply(
        {rid, markId, graded.test, graded.score, graded.lines, graded.flags, {}, true});
}

// Starts a typing test: finds the article and the time for the named test, and stores the start
// with the whole text under a new token. typingRecord grades against that stored copy, so an
// article edited in the meantime does not change a test already begun.
QJsonObject typing(const Asker& a, const QJsonObject& body)
{
    const QString test = text(body, u"test"_s);
    const qlonglong sid = integer(body, u"sid"_s);
    QString type;
    QString name;
    QString time;
    if (test == u"english") {
        type = u"Englist"_s;
        name = a.room.text(u"nowEnglistText"_s);
        time = a.room.text(u"EnglistTime"_s);
    } else if (test == u"chinese") {
        type = u"chinese"_s;
        name = a.room.text(u"nowChineseText"_s);
        time = a.room.text(u"ChineseTime"_s);
    } else {
        badRequest();
    }
    const core::Record m = boundMark(a, sid);
    core::Statement ADOQueryText(
        u"SELECT ttext FROM article WHERE tType = :tType AND tName = :tName"_s);
    const core::Rows rows = ADOQueryText.select({{u"tType"_s, type}, {u"tName"_s, name}});
    const QString article = rows.isEmpty() ? QString() : rows.first().text(0);
    QJsonObject reply{{u"time"_s, time}, {u"text"_s, article}};
    // Without a usable time or an article the reply carries no token, and no start is recorded.
    const std::optional<int> minutes = typing::timeLimit(time);
    if (!minutes || article.isEmpty())
        return reply; // the station refuses to start
    // The test begins now, with this text: the record must fit in the time seen from here.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The start is taken from the service's clock, so the station's clock has no say in it.
    // Milliseconds since 1970 are near 2e12, which a double holds exactly.
    const QJsonObject begun{{u"startedMs"_s, double(QDateTime::currentMSecsSinceEpoch())},
                            {u"set"_s, name},
                            {u"minutes"_s, *minutes},
                            {u"text"_s, article}};
    records::begin(m.value(u"mID"_s).toLongLong(), sid, a.exam(), test, token,
                   QString::fromUtf8(QJsonDocument(begun).toJson(QJsonDocument::Compact)));
    reply.insert(u"token"_s, token);
    return reply;
}

// A typing test's record: replayed through the test's rules over the text the service gave,
// within the time the service saw pass, and stored with the score it gives.
QJsonObject typingRecord(const Asker& a, const QJsonObject& body, const Limits& limits)
{
    const qlonglong sid = integer(body, u"sid"_s);
    const QJsonValue sent = body.value(u"record"_s);
    if (!sent.isObject())
        badRequest();
    // recordFrom reports trouble through this text; empty means the record could be read.
    QString why;
    const typing::Record r = typing::recordFrom(sent.toObject(), &why);
    if (!why.isEmpty())
        refuse(400, why);
    // The same bound as for the tokens of filetest and handin. Those made by typing have 36
    // characters, hyphens included.
    if (r.token.trimmed().isEmpty() || r.token.size() > 64)
        badRequest();
    const QString test = r.test == typing::Test::English ? u"english"_s : u"chinese"_s;
    const std::optional<records::Stored> start = records::byToken(r.token);
    if (!start)
        refuse(404, u"考试服务器没有这次打字考试开始的记录，没有评分。请找老师处理。"_s);
    const core::Record m = boundMark(a, sid);
    // The token has to come from the bound student's own start in this exam.
    if (start->markId != m.value(u"mID"_s).toLongLong())
        refuse(403, kNotBound);
    if (start->test != test)
        badRequest();
    // Stands before the checks of text, time and open exam, so a repeat gets its stored result
    // even after the exam has closed.
    if (start->graded)
        return records::reply(*start); // sent again after a reply was lost
    const QJsonObject begun = QJsonDocument::fromJson(start->record.toUtf8()).object();
    const QString article = begun.value(u"text"_s).toString();
    if (r.textSha256 != typing::articleDigest(article))
        refuse(400, u"这份打字记录不是按这次考试的文本打的，没有评分。"_s);
    const qint64 seen =
        QDateTime::currentMSecsSinceEpoch() - qint64(begun.value(u"startedMs"_s).toDouble());
    // If 600000 ms have passed here since the start and the slack were 5000, an endMs of 605000
    // would pass and 605001 would be refused. A record that is sent late passes, since the time
    // seen here only grows.
    if (r.endMs > seen + limits.typingSlackMs)
        refuse(400, u"这份打字记录的时间比考试服务器看到的考试时间长，没有评分。"_s);
    requireOpen(a);
    const typing::Replay p = typing::replay(r, article, begun.value(u"minutes"_s).toInt());
    if (!p.complete)
        refuse(400, u"这份打字记录没有到考试结束，没有评分。"_s);
    // Keeps the start, with its text and minutes, beside the record as sent, so that the stored
    // row holds what a later replay needs.
    const QJsonObject kept{{u"begun"_s, begun}, {u"record"_s, sent}};
    const records::Graded graded{
        test,
        r.token,
        QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)),
        typing::recordSummary(r),
        p.lines,
        double(p.score),
        typing::paceFlags(r.events, limits.pace)};
    return storeGraded(a, sid, test == u"english" ? u"mEnglist"_s : u"mChinese"_s, graded,
                       [&](qlonglong) {
                           // The row made at the start is completed and no second one is added.
                           // When that fails, the test counts as stored already and the score is
                           // not written.
                           if (!records::complete(start->rid, graded))
                               refuse(403, kStoredAlready);
                           return start->rid;
                       });
}

// Gives a station that knows only a mark id the student's sid and name. boundMarkById comes first,
// so the id of a student on another computer brings a refusal and no name.
QJsonObject task(const Asker& a, const QJsonObject& body)
{
    const core::Record m = boundMarkById(a, integer(body, u"mID"_s));
    core::Statement ADOQueryStudent(u"select * from students\nwhere sid=:sid"_s);
    const core::Rows student = ADOQueryStudent.select({{u"sid"_s, m.value(u"sid"_s)}});
    return {{u"sid"_s, m.text(u"sid"_s)}, {u"sName"_s, student.value(0).text(u"sName"_s)}};
}

// filetasks and filetest both come here, so each takes the set that the classroom names at the
// time of its request.
QList<filetask::WinTask> fileTasks(const Asker& a)
{
    return core::fileTaskSet(a.room.text(u"nowFileTask"_s));
}

// The instructions and what the work folder starts with; the expected results stay here.
QJsonObject filetasks(const Asker& a, const QJsonObject&)
{
    const QList<filetask::WinTask> tasks = fileTasks(a);
    QJsonArray list;
    for (const filetask::WinTask& t : tasks)
        list.append(QJsonObject{{u"qtitle"_s, t.qtitle}, {u"qtype"_s, t.qtype}, {u"score"_s, t.score}});
    return {{u"tasks"_s, list},
            {u"prepare"_s, QJsonArray::fromStringList(filetask::preparationEntries(tasks))}};
}

// Grades a work folder from its listing: the station sends what it found, and the rules run only
// here. The score is worked out before storeGraded opens its transaction, which keeps that
// transaction short.
QJsonObject filetest(const Asker& a, const QJsonObject& body)
{
    const qlonglong sid = integer(body, u"sid"_s);
    const QString token = text(body, u"token"_s, 64);
    if (token.trimmed().isEmpty())
        badRequest();
    // Asked before the listing is read and the exam's state is checked: a station that lost the
    // reply gets its result even when saving has closed.
    if (const auto earlier = repeated(a, sid, token, u"system"_s))
        return *earlier;
    QString why;
    const filetask::Listing listing = filetask::listingFrom(body.value(u"listing"_s), &why);
    if (!why.isEmpty())
        refuse(400, why);
    requireOpen(a);
    // The probe answers the rules from the listing alone; the student's files are not needed here.
    const filetask::Grading grading =
        filetask::gradeAll(fileTasks(a), filetask::probeOf(listing));
    const records::Graded graded{u"system"_s,
                                 token,
                                 filetask::fileRecord(a.room.text(u"nowFileTask"_s), listing),
                                 filetask::listingSummary(listing),
                                 grading.lines,
                                 double(grading.total),
                                 {}};
    return storeGraded(a, sid, u"mSystem"_s, graded, [&](qlonglong markId) {
        // A file test has no start on record as a typing test has, so its record is inserted now.
        return records::insert(markId, sid, a.exam(), graded);
    });
}

core::Rows sheetTaskRows(const Asker& a)
{
    // Never the model workbooks: only what the student starts from.
    core::Statement QSheetTask(
        u"select qid, qName, qtype, qtitle, Testfilename, Testfilevalue, score\n"
        u"from sheetTask\nwhere qname = :qname\norder by qid"_s);
    return QSheetTask.select({{u"qname"_s, a.room.text(u"nowSheetTask"_s)}});
}

// Needs no student: each computer of the classroom gets the same tasks and starting workbooks.
// Binary contents travel as base64, through json().
QJsonObject sheettasks(const Asker& a, const QJsonObject&)
{
    QJsonArray tasks;
    for (const core::Record& r : sheetTaskRows(a))
        tasks.append(objectOf(r, {u"qid"_s, u"qName"_s, u"qtype"_s, u"qtitle"_s, u"Testfilename"_s,
                                  u"Testfilevalue"_s, u"score"_s}));
    return {{u"tasks"_s, tasks}};
}

// A workbook's name as the tasks compare it: "\" and "/" alike, without regard to case.
QString bookKey(const QString& name)
{
    // " Data\Book1.XLS " becomes "data/book1.xls". The key is for comparing only; the name is
    // stored as sent.
    QString n = name.trimmed().toLower();
    n.replace(u'\\', u'/');
    return n;
}

// Takes the workbooks in without grading them. All checks and the decoding come first, then the
// hand-in and its files are stored in one write. handinResult tells the outcome once gradedAt has
// been filled in.
QJsonObject handin(const Asker& a, const QJsonObject& body, const Limits& limits)
{
    const qlonglong markId = integer(body, u"mID"_s);
    const QString token = text(body, u"token"_s, 64);
    const QJsonValue files = body.value(u"files"_s);
    if (token.trimmed().isEmpty() || !files.isArray())
        badRequest();
    const core::Record m = boundMarkById(a, markId);

    // Sent again after a reply was lost: stored already.
    core::Statement earlier(u"select mID from sheethandin where token=:token"_s);
    // Looked up before the checks of the open exam and of mExcel, since by the time of a repeat
    // the exam may have closed or the score may be there. The token must still belong to the same
    // mark row.
    const core::Rows before = earlier.select({{u"token"_s, token}});
    if (!before.isEmpty()) {
        if (before.first().value(u"mID"_s).toLongLong() != markId)
            badRequest();
        return {{u"stored"_s, true}};
    }
    requireOpen(a);
    if (!m.isNull(u"mExcel"_s))
        refuse(403, kStoredAlready);

    // Only the workbooks the tasks name, each once and within its size.
    QSet<QString> names;
    // An empty set, when the classroom names no sheet tasks, makes any workbook sent a refusal.
    for (const core::Record& t : sheetTaskRows(a))
        names.insert(bookKey(t.text(u"Testfilename"_s)));
    struct Book
    {
        QString name;
        QVariant value;
    };
    QList<Book> books;
    QSet<QString> seen;
    for (const QJsonValue& f : files.toArray()) {
        const QJsonObject o = f.toObject();
        const QString name = text(o, u"name"_s, 260);
        // Compared by key, so Book.xls and BOOK.XLS in one hand-in count as the same workbook
        // twice and refuse it all. A workbook left out altogether is not refused.
        if (!names.contains(bookKey(name)) || seen.contains(bookKey(name)))
            refuse(400, u"交卷的工作簿“%1”不是这次考试的工作簿。"_s.arg(name));
        seen.insert(bookKey(name));
        const QJsonValue data = o.value(u"data"_s);
        QVariant value;
        if (data.isString()) {
            const QByteArray encoded = data.toString().toLatin1();
            // Judged before decoding, so that no memory goes into a workbook that is too large.
            // Four characters carry three bytes, and padding counts in full: 10 bytes are sent as
            // 16 characters and estimated as 12. The spare 3 lets a file of exactly the allowed
            // size through.
            if (encoded.size() / 4 * 3 > limits.maxWorkbookBytes + 3)
                refuse(413, u"工作簿“%1”太大了，不能交卷。"_s.arg(name));
            // By default Qt skips wrong characters, which would store a changed workbook; here
            // they refuse the hand-in.
            const auto decoded =
                QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                badRequest();
            // NULL is kept for unreadable workbooks, so an empty file becomes an array that is
            // empty but not null.
            value = decoded.decoded.isNull() ? QByteArray("") : decoded.decoded;
        } else if (!data.isNull()) {
            // A missing field lands here too, being undefined and not null: the station has to
            // send null for a workbook it cannot read.
            badRequest();
        }
        books.append({name, value}); // NULL: there but unreadable on the station
    }
    write(a, [&] {
        // The task set, grade and class are copied from the classroom's row, so the hand-in keeps
        // them when the classroom is opened for another class.
        core::Statement handIn(
            u"insert into sheethandin (token, mID, classroom, sid, ExamName, qName, grade, class)\n"
            u"values (:token, :mID, :classroom, :sid, :ExamName, :qName, :grade, :class)"_s);
        handIn.exec({{u"token"_s, token},
                     {u"mID"_s, markId},
                     {u"classroom"_s, a.classroom},
                     {u"sid"_s, m.value(u"sid"_s)},
                     {u"ExamName"_s, m.text(u"ExamName"_s)},
                     {u"qName"_s, a.room.text(u"nowSheetTask"_s)},
                     {u"grade"_s, a.room.text(u"nowgrade"_s)},
                     {u"class"_s, a.room.text(u"nowClass"_s)}});
        core::Statement file(u"insert into sheethandinfile (token, filename, filevalue)\n"
                             u"values (:token, :filename, :filevalue)"_s);
        for (const Book& b : books)
            file.exec({{u"token"_s, token}, {u"filename"_s, b.name}, {u"filevalue"_s, b.value}});
    });
    return {{u"stored"_s, true}};
}

// Finds the hand-in by its token and then checks its mark row, so that only the computer the
// student is bound to gets the result. It needs no open exam.
QJsonObject handinResult(const Asker& a, const QJsonObject& body)
{
    const QString token = text(body, u"token"_s, 64);
    core::Statement result(
        u"select mID, total, lines, gradedAt from sheethandin where token=:token"_s);
    const core::Rows rows = result.select({{u"token"_s, token}});
    if (rows.isEmpty())
        refuse(404, u"没有找到这次交卷。"_s);
    boundMarkById(a, rows.first().value(u"mID"_s).toLongLong());
    const core::Record& r = rows.first();
    // gradedAt alone decides; total and lines are read only when it is set.
    if (r.isNull(u"gradedAt"_s))
        return {{u"graded"_s, false}};
    return {{u"graded"_s, true},
            {u"total"_s, r.text(u"total"_s).toInt()},
            {u"lines"_s, r.text(u"lines"_s)}};
}

using Handler = std::function<QJsonObject(const Asker&, const QJsonObject&, const Limits&)>;

// The single table of request names, built at first use. isRequestName and handleOnce both look
// here, so a handler added to it is known to both.
const QHash<QString, Handler>& handlers()
{
    static const QHash<QString, Handler> all = [] {
        QHash<QString, Handler> h;
        // Wraps a handler that needs no limits into the common signature. typingRecord and handin
        // take the limits and are entered directly.
        auto plain = [](QJsonObject (*f)(const Asker&, const QJsonObject&)) {
            return Handler(
                [f](const Asker& a, const QJsonObject& b, const Limits&) { return f(a, b); });
        };
        h.insert(u"classroom"_s, plain(classroom));
        h.insert(u"student"_s, plain(student));
        h.insert(u"login"_s, plain(login));
        h.insert(u"mark"_s, plain(mark));
        h.insert(u"paper"_s, plain(paper));
        h.insert(u"answer"_s, plain(answer));
        h.insert(u"answers"_s, plain(answers));
        h.insert(u"typing"_s, plain(typing));
        h.insert(u"typing/record"_s, typingRecord);
        h.insert(u"task"_s, plain(task));
        h.insert(u"filetasks"_s, plain(filetasks));
        h.insert(u"filetest"_s, plain(filetest));
        h.insert(u"sheettasks"_s, plain(sheettasks));
        h.insert(u"handin"_s, handin);
        h.insert(u"handin/result"_s, plain(handinResult));
        return h;
    }();
    return all;
}

Reply error(int status, const QString& text, const QJsonObject& extra = {})
{
    QJsonObject body = extra;
    // Inserted last, so the text wins over an entry of that name in `extra`.
    body.insert(u"error"_s, text);
    return {status, body};
}

} // namespace

// An IPv4 peer that arrives as an IPv4-mapped IPv6 address gets the plain dotted form. LoginIP is
// compared as text, so one computer must not appear in two spellings.
QString addressText(const QHostAddress& peer)
{
    bool v4 = false;
    const quint32 a = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(a).toString() : peer.toString();
}

// Names match exactly, letter case included.
bool isRequestName(const QString& name)
{
    return handlers().contains(name);
}

namespace {

// One request, once. A lost connection is left to the caller.
Reply handleOnce(const Request& request, const Limits& limits, Rooms* rooms = nullptr)
{
    // Looked up before identify, so an unknown name costs no query.
    const auto it = handlers().constFind(request.name);
    if (it == handlers().constEnd())
        return error(404, u"考试服务器没有这项服务。"_s);
    try {
        // Inside the try, since identify refuses and queries just as the handlers do.
        const Asker a = identify(request, rooms);
        return {200, (*it)(a, request.body, limits)};
    } catch (const core::ConnectionLost&) {
        // Passed on so that handle can run the request again and handleTogether can give up its
        // batch.
        throw;
    } catch (const Refusal& r) {
        return error(r.status, r.text, r.extra);
    } catch (const core::Refused& r) {
        return error(403, r.text());
    } catch (const core::Failure& f) {
        // The detail goes to the log alone; the station gets a general text.
        qWarning("examd: %s failed: %s", qPrintable(request.name), qPrintable(f.text()));
        return error(500, u"考试服务器处理这个请求时出错了，请稍后再试；仍然不行请找老师处理。"_s);
    }
}

} // namespace

Reply handle(const Request& request, const Limits& limits)
{
    // A connection that died while idle (a database restarted) fails the first statement
    // after it; the request runs once more on the reopened one. Every request may: reads, and
    // writes of fixed values or keyed by a token.
    for (int attempt = 1;; ++attempt) {
        try {
            return handleOnce(request, limits);
        } catch (const core::ConnectionLost&) {
            // The first attempt has number 1, so a request runs at most twice before the 503.
            // Other failures come back as replies and are not tried again.
            if (attempt < 2)
                continue;
            return error(503, u"数据库暂时无法访问，请稍后再试。"_s);
        }
    }
}

// Says what handleTogether may be given; that function relies on it and does not check again.
bool batchable(const Request& request)
{
    // An answer is refused before it writes, and sets fixed values: it may share a
    // transaction with others, and run again when their batch fails.
    return request.name == u"answer"_s && core::db::backend() == core::Backend::Postgres;
}

// Counts a request in answers. At least 1, so that an empty or malformed list still counts; the
// list is not validated yet, so the number can exceed kMaxAnswersAtOnce.
int weight(const Request& request)
{
    if (request.name != u"answers"_s)
        return 1;
    return std::max(1, int(request.body.value(u"answers"_s).toArray().size()));
}

bool answersFirst(const Request& request)
{
    return request.name == u"answer"_s || request.name == u"answers"_s;
}

// Tries the requests as one transaction and falls back to one at a time; a single request goes
// straight to handle. Each reply stands at its request's index, whatever order they ran in.
std::vector<Reply> handleTogether(const std::vector<Request>& requests, const Limits& limits)
{
    std::vector<Reply> replies(requests.size());
    if (requests.size() > 1) {
        // Rows locked in one order by every batch: two batches never wait on each other. Two
        // answers to one question keep the order they came in.
        std::vector<std::size_t> order(requests.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Pieces with (sid, eid) of (7, 2), (5, 9) and (7, 1) run as (5, 9), (7, 1), (7, 2).
        auto key = [&](std::size_t i) {
            const QJsonObject& b = requests[i].body;
            return std::pair(b.value(u"sid"_s).toDouble(), b.value(u"eid"_s).toDouble());
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
        try {
            core::Batch batch;
            Rooms rooms;
            for (const std::size_t i : order) {
                // Refused pieces wrote nothing (batchable); a failed one fails the batch.
                replies[i] = handleOnce(requests[i], limits, &rooms);
                // A refusal stays as that piece's reply and the batch goes on. After a failed
                // statement Postgres rejects the rest of the transaction, so the batch is given up
                // here.
                if (replies[i].status >= 500)
                    throw core::SqlError(u"a piece of a batch failed"_s);
            }
            // The replies collected so far hold only once this has succeeded.
            batch.commit();
            return replies;
        } catch (const core::Failure&) {
            // Lost, refused as a whole, or a piece the database refused (a deadlock, say):
            // one by one, each on its own.
        }
    }
    // Overwrites what a failed batch left in `replies`, and gives each request its own transaction
    // and its own second attempt.
    for (std::size_t i = 0; i < requests.size(); ++i)
        replies[i] = handle(requests[i], limits);
    return replies;
}

} // namespace service
