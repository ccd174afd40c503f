// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The records of what students did in the typing and file tests (table testrecord), each with
// the grading the service made of it. A score of those tests is written only with its record.
namespace service::records {

struct Graded
{
    QString test;   // "english", "chinese", "system"
    QString token;  // the station's, so that a repeat after a lost reply is the same record
    QString record; // what the station sent (JSON)
    QString summary;
    QStringList lines;
    double score = 0;
    QStringList flags; // why the record looks unlike a person's work; empty: nothing
};

struct Stored
{
    qlonglong rid = 0;
    qlonglong markId = 0;
    QString test;
    double score = 0;
    QStringList lines;
    QStringList flags;
    QString record;
    bool graded = false; // false: a typing test begun, its record not yet in
};

// The record a station handed in with `token`, if any. Throws core::SqlError.
std::optional<Stored> byToken(const QString& token);

// Inside the caller's transaction; returns the record's id. Throws core::SqlError.
qlonglong insert(qlonglong markId, qlonglong sid, const QString& exam, const Graded& g);

// A typing test begun: its row, with what the service gave the station (`begun`, JSON) as its
// record until the station's own comes; one row per mark row and test until it is graded.
// Throws core::SqlError.
void begin(qlonglong markId, qlonglong sid, const QString& exam, const QString& test,
           const QString& token, const QString& begun);
// The record and its grading into the row of a test begun; false when it has one already.
// Inside the caller's transaction. Throws core::SqlError.
bool complete(qlonglong rid, const Graded& g);

// What a station gets back: {"total", "lines", "flags"}.
QJsonObject reply(const Stored& s);

} // namespace service::records
