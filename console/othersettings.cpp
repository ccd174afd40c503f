#include "othersettings.h"

#include "core/sql.h"

namespace console::othersettings {

QStringList diskChoices(const core::Settings& settings)
{
    QStringList drives;
#ifndef Q_OS_WIN
    for (auto it = settings.drives.cbegin(); it != settings.drives.cend(); ++it)
        if (it.key().size() == 1 && it.key().at(0) >= u'a' && it.key().at(0) <= u'z' &&
            !it.value().isEmpty())
            drives.append(it.key() + u':');
#else
    Q_UNUSED(settings);
#endif
    if (drives.isEmpty())
        for (char16_t letter = u'c'; letter <= u'k'; ++letter)
            drives.append(QString(QChar(letter)) + u':');
    return QStringList{QString(), QString()} + drives;
}

void setShowAnswer(const QString& classroomKey, bool shown)
{
    core::Statement update(
        QStringLiteral("update classroom set showAnswer=:showAnswer\nwhere classroom=:classroom"));
    update.exec({{QStringLiteral("showAnswer"), shown ? QStringLiteral("T") : QStringLiteral("F")},
                 {QStringLiteral("classroom"), classroomKey}});
}

void setTestDisk(const QString& classroomKey, const QString& disk)
{
    core::Statement update(
        QStringLiteral("update classroom set testdisk=:testdisk\nwhere classroom=:classroom"));
    update.exec({{QStringLiteral("testdisk"), disk}, {QStringLiteral("classroom"), classroomKey}});
}

void wipeExamRecords()
{
    core::Transaction transaction;
    core::Statement scores(QStringLiteral("delete from  mark"));
    core::Statement answers(QStringLiteral("delete from  Exam"));
    scores.exec();
    answers.exec();
    transaction.commit();
}

} // namespace console::othersettings
