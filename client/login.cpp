#include "login.h"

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

QString loginMarkSql()
{
    return QStringLiteral("update mark\n"
                          "set LoginIP= :LoginIP,logindatetime= :logindatetime\n"
                          "where ExamName=:ExamName and sId=:sId");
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
    const core::Rows rows = ADOQueryCheckIp.select(
        {{QStringLiteral("ExamName"), examName}, {QStringLiteral("sId"), sid}});
    const QString loginIp =
        rows.isEmpty() ? QString() : rows.first().text(QStringLiteral("LoginIP"));
    if (!loginIp.isEmpty() && loginIp != computer)
        return {false, loginIp};
    QMarkIP.exec(
        {{QStringLiteral("LoginIP"), computer},
         {QStringLiteral("logindatetime"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
         {QStringLiteral("ExamName"), examName},
         {QStringLiteral("sId"), sid}});
    return {true, {}};
}

core::Record readMark(core::Statement& ADOQueryMark, const QString& studentId,
                      const QString& examName)
{
    const core::Rows rows = ADOQueryMark.select(
        {{QStringLiteral("sID"), idParameter(studentId)}, {QStringLiteral("examName"), examName}});
    return rows.isEmpty() ? core::Record() : rows.first();
}

} // namespace client
