// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QString>
#include <QStringList>

namespace admin {

// The exam name and theory set that a classroom row's stored configuration names, which a
// console started again on a configured lab goes on with; the set only while theory is ticked.
struct StoredChoice
{
    QString exam;
    QString lilunSet;
};
StoredChoice storedChoice(const core::Record& classroom);

// What "完 成" stores in the console's classroom row: the component flags ("T" or the empty
// text) and the names and times exactly as the controls show them.
struct ExamConfig
{
    bool englist = false;
    bool chinese = false;
    bool lilun = false;
    bool windows = false;
    bool excel = false;
    QString nowExam;
    QString nowEnglistText;
    QString englistTime;
    QString nowChineseText;
    QString chineseTime;
    QString nowLinLunQ;
    QString nowFileTask;
    QString nowSheetTask;
};

// The lab's classroom row; a missing row reads as an empty record. Throws core::SqlError.
core::Record classroomRow(const QString& classroomKey);

// A component takes part exactly when its column holds "T".
bool flagTicked(const QString& column);

// The text a list shows for a stored name: kept when it occurs anywhere in the items, each
// followed by CR LF, joined into one text; otherwise empty.
QString shownListText(const QStringList& items, const QString& stored);

// Which typed characters the time edits let through: digits, Enter and Backspace.
bool timeKeyPasses(QChar c);
// What a time edit may hold while it is being edited: up to three ASCII digits. Text that
// arrives without a key press (an input method's commit, a paste, a drop) meets it too.
QString timeEditPattern();

// Empty when the typing times of `config` may be stored, else the message that refuses
// them: a time is whole minutes from 1 to 999 in ASCII digits; it may be empty only for a
// component that does not take part.
QString typingTimesRefusal(const ExamConfig& config);

// Stores the configuration in one update of the thirteen columns. Throws core::Failure,
// with the missing-row text when the classroom row does not exist.
void storeExamConfig(const QString& classroomKey, const ExamConfig& config);

} // namespace admin
