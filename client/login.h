// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The student's login on a lab machine, apart from its dialog: the look-up of the number in
// the admitted class, and the lock that binds the student's mark row to one computer.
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

// The client keeps ids as text; integer parameters get them as numbers.
QVariant idParameter(const QString& id);

// The login's statements (ADOQueryStudent, ADOQueryCheckIp, QMarkIP) and the main window's
// read of the student's mark row (ADOQueryMark). QMarkIP's text depends on the backend of
// the open connection.
QString studentLookupSql();
QString loginCheckSql();
QString loginMarkSql();
QString markSql();

// The students of the admitted class with that number: one, none, or (a fault of the roster)
// several. Throws core::Failure.
core::Rows lookUpStudent(core::Statement& ADOQueryStudent, const QString& grade,
                         const QString& className, qlonglong number);

// The outcome of confirming a login.
struct LoginLock
{
    bool bound = false;    // the mark row now names this computer
    QString otherComputer; // when not bound: the computer that holds the row
};

// Binds the student's mark row of the exam to `computer` with the time of `now`, unless
// another computer holds it: then nothing is written. Logging in again on the same computer
// renews the time. One conditional update decides, so of two computers confirming the same
// student at once exactly one is bound; ADOQueryCheckIp only reads who holds the row for the
// other. Throws core::Failure.
LoginLock bindLogin(core::Statement& ADOQueryCheckIp, core::Statement& QMarkIP,
                    const QString& examName, const QString& studentId, const QString& computer,
                    const QDateTime& now);

// The student's mark row of the exam; an empty record when there is none. Throws.
core::Record readMark(core::Statement& ADOQueryMark, const QString& studentId,
                      const QString& examName);

// The same three, each with statements of its own, for a window, which holds none. Run on
// the database worker (QMarkIP's text follows its connection's backend). Throw core::Failure.
core::Rows lookUpStudent(const QString& grade, const QString& className, qlonglong number);
LoginLock bindLogin(const QString& examName, const QString& studentId, const QString& computer,
                    const QDateTime& now);
core::Record readMark(const QString& studentId, const QString& examName);

} // namespace client
