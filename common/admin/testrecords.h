// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/regrade.h"

#include <QList>
#include <QString>
#include <QStringList>

// The records of what students did in the typing and file tests (table testrecord), kept with
// the grading the exam service made of each: what "查看记录" and `examdb audit` show, and what
// `examdb regrade` grades again.
namespace admin::testrecords {

struct Record
{
    qlonglong rid = 0;
    int sid = 0;
    QString at; // local time
    QString test; // "english", "chinese", "system"
    QString summary;
    QStringList lines;
    QString score;
    QStringList flags;
};

// "英文打字", "中文打字", "Windows 操作".
QString testCaption(const QString& test);

// The records of student `sid` in `exam` (every student's when 0), oldest first. Throws
// core::SqlError.
QList<Record> of(const QString& exam, int sid = 0);

// A record as the teacher reads it: its heading, summary, flags and the grading's lines.
QStringList describe(const Record& r);

struct Regraded
{
    int sid = 0;
    QString test;
    QString oldScore; // empty: none
    QString newScore;
};

// Each selected student's last graded record of each typing and file test, graded again: a typing record replayed over the text it was
// given, a file listing with its set as the database holds it now. The record's lines and the
// score are updated; a record that cannot be read is left as it is. Throws core::SqlError.
QList<Regraded> regrade(const admin::regrade::Selection& selection);

} // namespace admin::testrecords
