// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The record of score, answer and login writes (table scoreaudit), as the console's "查看记录"
// and `examdb audit` read it, and the spreadsheet hand-ins the teacher opens.
namespace admin::audit {

struct Entry
{
    QString at; // local time, "yyyy-MM-dd HH:mm:ss"
    QString clientAddr;
    QString login;
    QString app;
    QString table;
    int sid = 0;
    QString student; // "级别 班别 学号 姓名", empty when the student is gone
    QString column;
    int eorder = 0; // the question's place in the paper for an answer; 0 otherwise
    QString oldValue;
    QString newValue;
};

// The record of one exam, oldest first; only student `sid` when it is not 0. Throws
// core::SqlError.
QList<Entry> entries(const QString& exam, int sid = 0);

// What the teacher reads for a column: "英文", "登录计算机", "理论答案 (第 3 题)".
QString columnCaption(const Entry& e);

// A time as the database gives it (a timestamp, or SQLite's UTC text) in local time.
QString localTime(const QVariant& value);

struct Student
{
    int sid = 0;
    QString grade;
    QString cls;
    int no = 0;
    QString name;
};

// The students with that number among those with a mark row of the exam, within the grade
// and class when given. A number is unique only within a class, so there may be several.
QList<Student> studentsNumbered(const QString& exam, int no, const QString& grade = {},
                                const QString& cls = {});

} // namespace admin::audit

namespace admin::handins {

struct File
{
    QString name; // as the station stored it
    QByteArray bytes;
};

struct Handin
{
    int hid = 0; // 0: none
    QString handedAt;
    QList<File> files;
};

// The student's last spreadsheet hand-in of the exam. Throws core::SqlError.
Handin latest(int sid, const QString& exam);

// A stored name reduced to a plain file name that cannot leave the folder it is written to
// and that the desktop opens with the spreadsheet program; `n` numbers a name that has
// nothing usable.
QString safeFileName(const QString& stored, int n);

// Writes the hand-in's workbooks into `folder` (which must exist); returns their paths.
// Throws core::Failure when a file cannot be written.
QStringList writeFiles(const Handin& h, const QString& folder);

} // namespace admin::handins
