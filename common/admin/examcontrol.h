// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/progress.h"
#include "admin/theory.h"
#include "core/sql.h"

#include <QList>
#include <QString>

#include <random>

namespace admin {

// Draws the Eorder of each answer row: uniform over 0..9999, from the same fixed seed at
// every start of the console, so a run can be repeated.
class EorderGenerator
{
public:
    static constexpr quint32 kSeed = 20061;
    explicit EorderGenerator(quint32 seed = kSeed) : m_engine(seed) {}
    int next();

private:
    std::mt19937 m_engine; // its output sequence is fixed by the standard on every platform
};

// The students of one class, matched exactly on grade and class. Throws core::SqlError.
QList<qint64> classStudents(const QString& grade, const QString& cls);
// Whether any student of the class already has a score row for the exam.
bool classHasMarks(const QString& grade, const QString& cls, const QString& examName);

struct PermitLogin
{
    QString classroomKey;
    QString examName;  // CurExam
    QString theorySet; // CurLilunSet; empty when the exam has no theory paper
    QString grade;
    QString cls;
    bool clearOld = false; // a confirmed re-take: the class's rows of this exam go first
};
struct PermitCounts
{
    int marks = 0;
    int answers = 0;
};
// Creates the score row of every student and an answer row per student and question, and
// opens the lab for login in the classroom row, all in one transaction: on any failure
// nothing of it stays. Throws core::Failure (core::SqlError for the database's own).
PermitCounts permitLogin(const PermitLogin& plan, const QList<qint64>& students,
                         EorderGenerator& eorder, const Progress& progress = {});

// The classroom row when the exam begins. Throws core::Failure.
void beginExam(const QString& classroomKey);

// Ends the exam: grades the theory papers of the listed students into mark.mLiLun and
// closes the lab in the classroom row, in one transaction, so the lab is never left open
// with the exam graded, nor closed without its scores. Throws core::Failure.
QList<GradedStudent> endExam(const QString& classroomKey, const QList<qint64>& sids,
                             const QString& examName, const Progress& progress = {});

// The refusal when a console's classroom row does not exist.
QString missingClassroomText(const QString& classroomKey);

} // namespace admin
