#include "resets.h"

namespace console {

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QString scoreReset(const char* column)
{
    return QStringLiteral("update mark set  %1=:%1  where sid=:sID  and  examName=:examName")
        .arg(QLatin1StringView(column));
}

} // namespace

QList<ResetAction> resetActions()
{
    const QString login =
        QStringLiteral("update mark  set  loginIp=:loginIp,logindatetime=:logindatetime "
                       "where sid=:sID  and  examName=:examName");
    return {
        {"NClearOne", s("初始化当前考生登陆"), login, false},
        {"N2", s("初始化全部考生登陆"), login, true},
        {"N3", {}, {}, false},
        {"N1", s("初始化当前考生英文"), scoreReset("mEnglist"), false},
        {"N4", s("初始化当前考生中文"), scoreReset("mChinese"), false},
        {"N5", s("初始化当前考生理论"), scoreReset("mLiLun"), false},
        {"N6", s("初始化当前考生Windows"), scoreReset("mSystem"), false},
        {"Excel1", s("初始化当前考生Excel"), scoreReset("mExcel"), false},
        {"N7", {}, {}, false},
        {"N8", s("初始化全部成绩"),
         QStringLiteral("update mark  set  mEnglist=:mEnglist,mChinese=:mChinese,mLiLun=:mLiLun,"
                        "mSystem=:mSystem,mExcel=:mExcel  where sid=:sID  and  examName=:examName"),
         true},
    };
}

QString resetQuestion(const char* name)
{
    if (qstrcmp(name, "N2") == 0)
        return s("清除全班学生登陆信息？？？");
    return s("清除全班学生本次考试的全部成绩（英文、中文、理论、Windows、Excel）？？？"
             "清除后学生可以重考各项。");
}

void runReset(const QString& sql, const QStringList& sids, const QString& examName)
{
    core::Statement ADOClearlogin(sql);
    const QVariant noScore(QMetaType::fromType<double>());
    for (const QString& text : sids) {
        bool ok = false;
        const qint64 sid = text.toLongLong(&ok);
        if (!ok)
            continue;
        ADOClearlogin.exec({{QStringLiteral("loginIp"), QStringLiteral("")},
                            {QStringLiteral("logindatetime"), QStringLiteral("")},
                            {QStringLiteral("mEnglist"), noScore},
                            {QStringLiteral("mChinese"), noScore},
                            {QStringLiteral("mLiLun"), noScore},
                            {QStringLiteral("mSystem"), noScore},
                            {QStringLiteral("mExcel"), noScore},
                            {QStringLiteral("sID"), sid},
                            {QStringLiteral("examName"), examName}});
    }
}

} // namespace console
