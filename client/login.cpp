// SPDX-License-Identifier: GPL-3.0-or-later
#include "login.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace client {

// Turns what the student types and what the exam service answers into plain values, and posts the
// student, login and mark requests. Small functions without state build each request body and read
// each reply; lookUpStudent(), bindLogin() and readMark() join them through net::Service and give
// the callback the raw result along with the parsed value. The value from readStudentNumber()
// counts only when its status is Number.
StudentNumber readStudentNumber(const QString& typed)
{
    StudentNumber n;
    n.text = typed.trimmed();
    if (n.text.isEmpty())
        return n;
    QString digits;
    digits.reserve(n.text.size());
    for (const QChar c : n.text) {
        // Both digit ranges end up as ASCII: a full-width 3 is U+FF13, and 0xFF13 - 0xFF10 = 3
        // gives '3'. One other character, even a blank between digits, rejects the whole input.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c >= u'\uFF10' && c <= u'\uFF19') // full-width ０ to ９
            digits.append(QChar(u'0' + (c.unicode() - 0xFF10)));
        else {
            n.status = StudentNumber::NotDigits;
            return n;
        }
    }
    bool ok = false;
    // Only digits are left here, so the conversion can fail only by overflow, above
    // 9223372036854775807. Leading zeros are lost in the value but stay in the text.
    n.value = digits.toLongLong(&ok);
    n.status = ok ? StudentNumber::Number : StudentNumber::TooLong;
    return n;
}

QJsonValue idValue(const QString& id)
{
    bool ok = false;
    // An id that is no integer, the empty one included, fails here and is sent as text.
    const qlonglong n = id.toLongLong(&ok);
    // JSON numbers are doubles: beyond 2^53 the text keeps the id whole.
    if (ok && n > -(1LL << 53) && n < (1LL << 53))
        return double(n);
    return id;
}

QJsonObject studentRequest(qlonglong number)
{
    return {{u"number"_s, double(number)}};
}

QList<Student> studentsFrom(const QJsonObject& reply)
{
    QList<Student> out;
    // A reply without this array gives an empty list, just as a number nobody has does.
    for (const QJsonValue& v : reply.value(u"students"_s).toArray()) {
        const QJsonObject o = v.toObject();
        out.append({net::text(o, u"sid"_s), net::text(o, u"sNo"_s), net::text(o, u"sName"_s)});
    }
    return out;
}

QJsonObject loginRequest(const QString& studentId)
{
    return {{u"sid"_s, idValue(studentId)}};
}

LoginLock loginOutcome(const net::Result& result)
{
    LoginLock lock;
    switch (result.kind) {
    case net::Result::Kind::Ok:
        lock.bound = true;
        break;
    case net::Result::Kind::Refused:
        lock.refusal = result.text;
        // Of the refusals, only status 409 fills in the holder; the others leave otherComputer
        // empty.
        if (result.status == 409)
            lock.otherComputer = net::text(result.body, u"holder"_s);
        break;
    // Neither is a decision by the service: bound stays false and refusal empty, so a caller needs
    // the Result itself to tell the two apart.
    case net::Result::Kind::Busy:
    case net::Result::Kind::Unreachable:
        break;
    }
    return lock;
}

QJsonObject markRequest(const QString& studentId)
{
    return {{u"sid"_s, idValue(studentId)}};
}

QJsonObject markFrom(const QJsonObject& reply)
{
    // Without a mark in the reply this is an empty object, which is also what readMark() passes on
    // failure; the Result tells them apart.
    return reply.value(u"mark"_s).toObject();
}

void lookUpStudent(qlonglong number, QObject* context,
                   std::function<void(const net::Result&, const QList<Student>&)> done)
{
    net::Service::instance().post(u"student"_s, studentRequest(number), context,
                                  [done = std::move(done)](const net::Result& r) {
                                      done(r, r.ok() ? studentsFrom(r.body) : QList<Student>());
                                  });
}

void bindLogin(const QString& studentId, QObject* context,
               std::function<void(const LoginLock&, const net::Result&)> done)
{
    net::Service::instance().post(
        u"login"_s, loginRequest(studentId), context,
        [done = std::move(done)](const net::Result& r) { done(loginOutcome(r), r); });
}

void readMark(const QString& studentId, QObject* context,
              std::function<void(const net::Result&, const QJsonObject& mark)> done)
{
    net::Service::instance().post(u"mark"_s, markRequest(studentId), context,
                                  [done = std::move(done)](const net::Result& r) {
                                      done(r, r.ok() ? markFrom(r.body) : QJsonObject());
                                  });
}

} // namespace client
