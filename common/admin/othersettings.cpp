// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/othersettings.h"

#include "admin/examcontrol.h"
#include "core/network.h"
#include "core/sql.h"
#include "core/text.h"

namespace admin::othersettings {

// Lists the test drives to choose from, stores single settings in a lab's classroom row and
// deletes the exam records. The three setters differ in column and value and share storeSetting(),
// which turns an update without a matching row into a failure. From the settings, diskChoices()
// takes keys of one lowercase letter that have a folder, and writes "d" as "d:".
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
    // On Windows the list is still empty here, so the nine letters c to k are used; with the two
    // empty items that makes eleven.
    if (drives.isEmpty())
        for (char16_t letter = u'c'; letter <= u'k'; ++letter)
            drives.append(QString(QChar(letter)) + u':');
    return QStringList{QString(), QString()} + drives;
}

namespace {

// An update that touches no row would leave the student machines without the setting
// while the window shows it as stored.
void storeSetting(const QString& sql, const core::Params& params, const QString& classroomKey)
{
    // The statement may be repeated because it sets a fixed value. SQLite and PostgreSQL count a
    // matched row even if its value stays the same, so 0 means that the classroom row is missing.
    core::Statement update(sql, core::Repeat::Safe);
    if (update.exec(params) == 0)
        throw core::Failure(missingClassroomText(classroomKey));
}

} // namespace

void setShowAnswer(const QString& classroomKey, bool shown)
{
    storeSetting(
        QStringLiteral("update classroom set showAnswer=:showAnswer\nwhere classroom=:classroom"),
        {{QStringLiteral("showAnswer"), shown ? QStringLiteral("T") : QStringLiteral("F")},
         {QStringLiteral("classroom"), classroomKey}},
        classroomKey);
}

void setTestDisk(const QString& classroomKey, const QString& disk)
{
    storeSetting(
        QStringLiteral("update classroom set testdisk=:testdisk\nwhere classroom=:classroom"),
        {{QStringLiteral("testdisk"), disk}, {QStringLiteral("classroom"), classroomKey}},
        classroomKey);
}

QString badNetworkText()
{
    return core::s("机房网络的写法不对，例如 192.168.3.0/24");
}

void setNetwork(const QString& classroomKey, const QString& networks)
{
    // Checked before the update, so refused text leaves the stored networks as they were.
    if (!core::parseNetworks(networks))
        throw core::Failure(badNetworkText());
    storeSetting(
        QStringLiteral("update classroom set network=:network\nwhere classroom=:classroom"),
        {{QStringLiteral("network"), networks.trimmed()},
         {QStringLiteral("classroom"), classroomKey}},
        classroomKey);
}

void wipeExamRecords()
{
    // Both deletes take effect with the one commit, so scores do not vanish while their answers
    // remain.
    core::Transaction transaction;
    core::Statement scores(QStringLiteral("delete from  mark"));
    core::Statement answers(QStringLiteral("delete from  Exam"));
    scores.exec();
    answers.exec();
    transaction.commit();
}

} // namespace admin::othersettings
