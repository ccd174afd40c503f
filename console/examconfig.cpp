/*
 * Supplies the query texts for articles and for the set names of three question tables, small
 * rules that turn stored columns and typed keys into form state, and the update that saves one
 * classroom's exam configuration. Ticks travel as text: storeExamConfig writes "T" for a ticked
 * part, and flagTicked accepts exactly that letter. The functions keep no state between calls, so
 * the order in which they are called does not matter.
 */
#include "examconfig.h"

#include "core/sql.h"
#include "examcontrol.h"

namespace console {

QString articlesSql()
{
    return QStringLiteral("select * from article\nwhere ttype=:ttype");
}

// Grouping by qName yields each set name once, however many rows share it.
QString theorySetsSql()
{
    return QStringLiteral("select qName from  questions\ngroup by qName\norder by qName");
}

QString fileTaskSetsSql()
{
    return QStringLiteral("select qName from  wintest\ngroup by qName\norder by qName");
}

QString sheetTaskSetsSql()
{
    return QStringLiteral("select qName from Sheettask\ngroup by qName\norder by qName");
}

bool flagTicked(const QString& column)
{
    return column == u"T";
}

// Joins the items, each ended by CR LF, and looks for the stored text as a case-sensitive
// substring of the result. With items "ab" and "cd", "cd" comes back as it is, while "x" gives an
// empty string.
QString shownListText(const QStringList& items, const QString& stored)
{
    QString joined;
    for (const QString& item : items)
        joined += item + QStringLiteral("\r\n");
    return joined.contains(stored) ? stored : QString();
}

// Besides the digits, carriage return (13) and backspace (8) pass, so Enter and deleting still
// work in a time field.
bool timeKeyPasses(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == QChar(13) || c == QChar(8);
}

void storeExamConfig(const QString& classroomKey, const ExamConfig& config)
{
    const auto flag = [](bool ticked) { return ticked ? QStringLiteral("T") : QStringLiteral(""); };
    core::Statement update(QStringLiteral(
        "update classroom set Englist=:Englist, Chinese=:Chinese, LiLun=:LiLun, "
        "Windows=:Windows, Excel=:Excel, nowExam=:nowExam, nowEnglistText=:nowEnglistText, "
        "EnglistTime=:EnglistTime, nowChineseText=:nowChineseText, ChineseTime=:ChineseTime, "
        "nowLinLunQ=:nowLinLunQ, nowFileTask=:nowFileTask, nowSheetTask=:nowSheetTask\n"
        "where classroom=:classroom"));
    const int changed = update.exec({{QStringLiteral("Englist"), flag(config.englist)},
                                     {QStringLiteral("Chinese"), flag(config.chinese)},
                                     {QStringLiteral("LiLun"), flag(config.lilun)},
                                     {QStringLiteral("Windows"), flag(config.windows)},
                                     {QStringLiteral("Excel"), flag(config.excel)},
                                     {QStringLiteral("nowExam"), config.nowExam},
                                     {QStringLiteral("nowEnglistText"), config.nowEnglistText},
                                     {QStringLiteral("EnglistTime"), config.englistTime},
                                     {QStringLiteral("nowChineseText"), config.nowChineseText},
                                     {QStringLiteral("ChineseTime"), config.chineseTime},
                                     {QStringLiteral("nowLinLunQ"), config.nowLinLunQ},
                                     {QStringLiteral("nowFileTask"), config.nowFileTask},
                                     {QStringLiteral("nowSheetTask"), config.nowSheetTask},
                                     {QStringLiteral("classroom"), classroomKey}});
    // Zero changed rows is reported as a missing classroom, so a save that reached no row does not
    // pass silently.
    if (changed == 0)
        throw core::Failure(missingClassroomText(classroomKey));
}

} // namespace console
