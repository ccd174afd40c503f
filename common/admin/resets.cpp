// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/resets.h"

#include "core/sql.h"
#include "core/text.h"

namespace admin {

namespace {

using core::s;

// Builds the reset actions and runs one of them for a list of students in one exam. An action
// combines a caption, an update statement and a question, which is empty unless the action is
// meant for the whole class. runReset() offers the same set of values to whichever statement it
// gets, so a placeholder used in an action must be among the names bound there.
QString loginSql()
{
    return QStringLiteral("update mark  set  loginIp=:loginIp,logindatetime=:logindatetime "
                          "where sid=:sID  and  examName=:examName");
}

ResetAction scoreReset(const char* caption, const char* column)
{
    // The name serves as column and as placeholder: "mExcel" gives "set  mExcel=:mExcel".
    return {s(caption),
            QStringLiteral("update mark set  %1=:%1  where sid=:sID  and  examName=:examName")
                .arg(QLatin1StringView(column)),
            {}};
}

} // namespace

namespace resets {

ResetAction login()
{
    return {s("初始化当前考生登陆"), loginSql(), {}};
}

ResetAction allLogins()
{
    // The statement is the same as for one student; the list of ids given to runReset() decides
    // how many are reset.
    return {s("初始化全部考生登陆"), loginSql(), s("清除全班学生登陆信息？？？")};
}

ResetAction english()
{
    return scoreReset("初始化当前考生英文", "mEnglist");
}

ResetAction chinese()
{
    return scoreReset("初始化当前考生中文", "mChinese");
}

ResetAction theory()
{
    return scoreReset("初始化当前考生理论", "mLiLun");
}

ResetAction fileTasks()
{
    return scoreReset("初始化当前考生Windows", "mSystem");
}

ResetAction sheetTasks()
{
    return scoreReset("初始化当前考生Excel", "mExcel");
}

ResetAction allScores()
{
    return {
        s("初始化全部成绩"),
        QStringLiteral("update mark  set  mEnglist=:mEnglist,mChinese=:mChinese,mLiLun=:mLiLun,"
                       "mSystem=:mSystem,mExcel=:mExcel  where sid=:sID  and  examName=:examName"),
        s("清除全班学生本次考试的全部成绩（英文、中文、理论、Windows、Excel）？？？"
          "清除后学生可以重考各项。")};
}

} // namespace resets

void runReset(const ResetAction& action, const QStringList& sids, const QString& examName)
{
    // Every reset sets fixed values, so running it twice leaves what once leaves.
    core::Statement update(action.sql, core::Repeat::Safe);
    // A cleared score is null rather than 0, so it differs from a graded zero.
    const QVariant noScore(QMetaType::fromType<double>());
    core::Transaction transaction;
    for (const QString& text : sids) {
        bool ok = false;
        const qint64 sid = text.toLongLong(&ok);
        // An id that is not a whole number, such as an empty text, is passed over and the
        // remaining students are still reset.
        if (!ok)
            continue;
        update.exec({{QStringLiteral("loginIp"), QStringLiteral("")},
                     {QStringLiteral("logindatetime"), QStringLiteral("")},
                     {QStringLiteral("mEnglist"), noScore},
                     {QStringLiteral("mChinese"), noScore},
                     {QStringLiteral("mLiLun"), noScore},
                     {QStringLiteral("mSystem"), noScore},
                     {QStringLiteral("mExcel"), noScore},
                     {QStringLiteral("sID"), sid},
                     {QStringLiteral("examName"), examName}});
    }
    transaction.commit();
}

} // namespace admin
