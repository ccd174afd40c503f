// SPDX-License-Identifier: GPL-3.0-or-later
#include "login.h"

#include "core/database.h"

namespace client {

StudentNumber readStudentNumber(const QString& typed)
{
    StudentNumber n;
    n.text = typed.trimmed();
    if (n.text.isEmpty())
        return n;
    QString digits;
    digits.reserve(n.text.size());
    for (const QChar c : n.text) {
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
    n.value = digits.toLongLong(&ok);
    n.status = ok ? StudentNumber::Number : StudentNumber::TooLong;
    return n;
}

QVariant idParameter(const QString& id)
{
    bool ok = false;
    const qlonglong n = id.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

QString studentLookupSql()
{
    return QStringLiteral("select * from students\n"
                          "where sGrade= :sGrade and sclass= :sClass  and sNo= :sNo");
}

QString loginCheckSql()
{
    return QStringLiteral("select * from mark\nwhere ExamName=:ExamName and sId=:sId");
}

namespace {

// Computer names compare letter for letter, as the lab has always had it, although the
// column compares without regard to case.
QString sameComputer()
{
    switch (core::db::backend()) {
    case core::Backend::SQLite:
        return QStringLiteral("LoginIP= :LoginIP collate binary");
    case core::Backend::Postgres:
        return QStringLiteral("LoginIP::text= :LoginIP");
    default:
        return QStringLiteral("LoginIP= :LoginIP collate Chinese_PRC_CS_AS");
    }
}

} // namespace

QString loginMarkSql()
{
    // Only a row that is free or already this computer's is taken, so of two computers
    // confirming the same student at once exactly one touches it.
    return QStringLiteral("update mark\n"
                          "set LoginIP= :LoginIP,logindatetime= :logindatetime\n"
                          "where ExamName=:ExamName and sId=:sId\n"
                          "  and (LoginIP is null or LoginIP='' or %1)")
        .arg(sameComputer());
}

QString markSql()
{
    return QStringLiteral("select * from  mark\nwhere sid=:sID   and examName= :examName");
}

core::Rows lookUpStudent(core::Statement& ADOQueryStudent, const QString& grade,
                         const QString& className, qlonglong number)
{
    return ADOQueryStudent.select({{QStringLiteral("sGrade"), grade},
                                   {QStringLiteral("sClass"), className},
                                   {QStringLiteral("sNo"), number}});
}

LoginLock bindLogin(core::Statement& ADOQueryCheckIp, core::Statement& QMarkIP,
                    const QString& examName, const QString& studentId, const QString& computer,
                    const QDateTime& now)
{
    const QVariant sid = idParameter(studentId);
    for (int round = 0; round < 3; ++round) {
        const int touched = QMarkIP.exec(
            {{QStringLiteral("LoginIP"), computer},
             {QStringLiteral("logindatetime"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
             {QStringLiteral("ExamName"), examName},
             {QStringLiteral("sId"), sid}});
        if (touched > 0)
            return {true, {}};
        const core::Rows rows = ADOQueryCheckIp.select(
            {{QStringLiteral("ExamName"), examName}, {QStringLiteral("sId"), sid}});
        // Without a score row there is nothing to hold; the login goes on as it always has.
        if (rows.isEmpty())
            return {true, {}};
        const QString holder = rows.first().text(QStringLiteral("LoginIP"));
        if (!holder.isEmpty() && holder != computer)
            return {false, holder};
        // Set free between the two statements: take it now.
    }
    throw core::Failure(QStringLiteral("登录没有成功，请再试一次。"));
}

core::Record readMark(core::Statement& ADOQueryMark, const QString& studentId,
                      const QString& examName)
{
    const core::Rows rows = ADOQueryMark.select(
        {{QStringLiteral("sID"), idParameter(studentId)}, {QStringLiteral("examName"), examName}});
    return rows.isEmpty() ? core::Record() : rows.first();
}

core::Rows lookUpStudent(const QString& grade, const QString& className, qlonglong number)
{
    core::Statement ADOQueryStudent(studentLookupSql());
    return lookUpStudent(ADOQueryStudent, grade, className, number);
}

LoginLock bindLogin(const QString& examName, const QString& studentId, const QString& computer,
                    const QDateTime& now)
{
    core::Statement ADOQueryCheckIp(loginCheckSql());
    core::Statement QMarkIP(loginMarkSql(), core::Repeat::Safe);
    return bindLogin(ADOQueryCheckIp, QMarkIP, examName, studentId, computer, now);
}

core::Record readMark(const QString& studentId, const QString& examName)
{
    core::Statement ADOQueryMark(markSql());
    return readMark(ADOQueryMark, studentId, examName);
}

} // namespace client
