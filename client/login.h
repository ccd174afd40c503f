// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/service.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

class QObject;

// The student's login on a lab machine, apart from its dialog: the look-up of the number in
// the admitted class, and the binding of the student's mark row to this computer, both decided
// by the exam service (service/API.md: `student`, `login`, `mark`).
namespace client {

// A student number as typed into the login: blanks around it dropped, full-width digits (an
// input method left on) read as digits.
struct StudentNumber
{
    enum Status { Empty, NotDigits, TooLong, Number };
    Status status = Empty;
    QString text; // the digits as typed, without the blanks around them
    qlonglong value = 0;
};
StudentNumber readStudentNumber(const QString& typed);

// The client keeps ids as text; requests carry them as numbers.
QJsonValue idValue(const QString& id);

struct Student
{
    QString id;
    QString number;
    QString name;
};

// `student`: the students of the classroom's open class with that number: one, none, or (a
// fault of the roster) several.
QJsonObject studentRequest(qlonglong number);
QList<Student> studentsFrom(const QJsonObject& reply);

// `login`: binds the student's mark row of the classroom's exam to this computer, unless
// another computer holds it. The service records the address and decides between two
// computers confirming the same student at once.
QJsonObject loginRequest(const QString& studentId);
struct LoginLock
{
    bool bound = false;
    QString otherComputer; // the holder, when another computer holds the row
    QString refusal;       // the service's reason when not bound; empty while unreachable
};
LoginLock loginOutcome(const net::Result& result);

// `mark`: the student's mark row of the exam (scores are numbers or null).
QJsonObject markRequest(const QString& studentId);
QJsonObject markFrom(const QJsonObject& reply);

// The same requests for callers without a window (the simulated lab, tests): `done` gets the
// outcome on the calling thread unless `context` is gone first.
void lookUpStudent(qlonglong number, QObject* context,
                   std::function<void(const net::Result&, const QList<Student>&)> done);
void bindLogin(const QString& studentId, QObject* context,
               std::function<void(const LoginLock&, const net::Result&)> done);
void readMark(const QString& studentId, QObject* context,
              std::function<void(const net::Result&, const QJsonObject& mark)> done);

} // namespace client
