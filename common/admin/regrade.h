// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QString>

// What `examdb regrade` grades again: the students of an exam, or of one class of it.
namespace admin::regrade {

struct Selection
{
    QString exam;
    QString grade; // with `cls`: only that class; both empty: every class
    QString cls;
};

// The condition that keeps the selected students, on the column `sidColumn`, and its values
// (:exam, :grade, :cls), for the statements that select what to grade again.
QString classFilter(const QString& sidColumn);
core::Params params(const Selection& s);

// The exam's score rows (sid, mLiLun), by student. Throws core::Failure.
core::Rows theoryRows(const Selection& s);
// Each selected student's last spreadsheet hand-in of the exam (hid, sid, mExcel), by student.
// Throws core::Failure.
core::Rows lastHandIns(const Selection& s);

} // namespace admin::regrade
