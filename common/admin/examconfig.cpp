// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/examconfig.h"

#include "admin/examcontrol.h"
#include "core/classroom.h"
#include "core/sql.h"
#include "core/text.h"

namespace admin {

// Carries a lab's exam configuration between its classroom row and the console's controls, and
// checks the typing times in between. classroomRow reads the row and storedChoice takes from it
// what a restarted console needs; storeExamConfig writes the row back. Flags travel as "T" or
// empty text, which flagTicked reads. storeExamConfig does not check the times itself, so
// typingTimesRefusal has to be asked first.
StoredChoice storedChoice(const core::Record& classroom)
{
    StoredChoice c;
    c.exam = classroom.text(QStringLiteral("nowExam"));
    if (flagTicked(classroom.text(QStringLiteral("LiLun"))))
        c.lilunSet = classroom.text(QStringLiteral("nowLinLunQ"));
    return c;
}

core::Record classroomRow(const QString& classroomKey)
{
    core::Statement room(core::classroomSql());
    return core::readClassroom(room, classroomKey);
}

bool flagTicked(const QString& column)
{
    // An exact comparison: "t" or "T " counts as not ticked.
    return column == u"T";
}

QString shownListText(const QStringList& items, const QString& stored)
{
    QString joined;
    for (const QString& item : items)
        joined += item + QStringLiteral("\r\n");
    // A part of an item is enough: with the items "abc" and "de", the stored text "bc" is found in
    // "abc\r\nde\r\n" and kept. An empty stored text gives an empty result either way.
    return joined.contains(stored) ? stored : QString();
}

bool timeKeyPasses(QChar c)
{
    // The range covers ASCII digits only; QChar::isDigit would also let full-width digits through,
    // which typingTimeRefusal turns down.
    return (c >= u'0' && c <= u'9') || c == QChar(13) || c == QChar(8);
}

QString timeEditPattern()
{
    // Zero digits must match, or the field could not be cleared for retyping. "0" and "000" match
    // too; they are refused later, by typingTimesRefusal.
    return QStringLiteral("[0-9]{0,3}");
}

namespace {

QString typingTimeRefusal(const char* component, const QString& time, bool takesPart)
{
    if (time.isEmpty()) {
        if (!takesPart)
            return {};
        return core::s("%1时间没有填写，请填入大于 0 的整数分钟（半角数字，例如 10）。")
            .arg(core::s(component));
    }
    // toInt alone would accept a sign or surrounding blanks, as in "+5", so each character is
    // checked first. The limit of three also keeps the number within int. "007" passes as 7 and is
    // stored as typed.
    bool digitsOnly = time.size() <= 3;
    for (const QChar c : time)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (digitsOnly && time.toInt() > 0)
        return {};
    // Reached for a component that takes no part as well: its time may be left empty, but not
    // filled in wrongly.
    return core::s("%1时间“%2”不是大于 0 的整数分钟，请改用半角数字填写（例如 10，最多 999）。")
        .arg(core::s(component), time);
}

} // namespace

QString typingTimesRefusal(const ExamConfig& config)
{
    // Only one message is returned at a time; a wrong Chinese time shows once the English one is
    // accepted.
    const QString english = typingTimeRefusal("英文打字", config.englistTime, config.englist);
    if (!english.isEmpty())
        return english;
    return typingTimeRefusal("中文打字", config.chineseTime, config.chinese);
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
    // begintest and the current grade and class are not among these columns, so storing a
    // configuration neither opens nor closes the lab.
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
    if (changed == 0)
        throw core::Failure(missingClassroomText(classroomKey));
}

} // namespace admin
