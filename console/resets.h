#pragma once

#include "core/sql.h"

#include <QList>
#include <QString>

namespace console {

// The grid menu's resets of a student's login or scores for the current exam.
struct ResetAction
{
    const char* name; // the menu item's objectName; a separator has no caption
    QString caption;
    QString sql;
    bool wholeClass; // every listed student, after a confirmation
};
QList<ResetAction> resetActions(); // in menu order, separators included

// The confirmation asked before a whole-class reset.
QString resetQuestion(const char* name);

// Runs one reset for the students given by the grid's sid texts; a text that is not a
// student id (no row selected) changes nothing. Throws core::SqlError.
void runReset(const QString& sql, const QStringList& sids, const QString& examName);

} // namespace console
