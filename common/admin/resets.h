// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace admin {

// One of the grid menu's resets of a student's login or scores for the current exam.
struct ResetAction
{
    QString caption;
    QString sql;
    // Asked before a reset of every listed student; empty for a reset of the selected row.
    QString question;
    bool wholeClass() const { return !question.isEmpty(); }
};

namespace resets {
ResetAction login();      // 初始化当前考生登陆
ResetAction allLogins();  // 初始化全部考生登陆
ResetAction english();    // 初始化当前考生英文
ResetAction chinese();    // 初始化当前考生中文
ResetAction theory();     // 初始化当前考生理论
ResetAction fileTasks();  // 初始化当前考生Windows
ResetAction sheetTasks(); // 初始化当前考生Excel
ResetAction allScores();  // 初始化全部成绩
} // namespace resets

// Runs one reset for the students given by the grid's sid texts, all in one transaction:
// every listed student changes or none does. A text that is not a student id (no row
// selected) changes nothing. Throws core::SqlError.
void runReset(const ResetAction& action, const QStringList& sids, const QString& examName);

} // namespace admin
