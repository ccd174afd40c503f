// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

// The simulated lab's exam: its class, the question banks it imports through the admin
// command, and the scores they should give, reckoned here apart from the programs' grading.
namespace lab {

// Several labs of a school on one server: lab K is its own classroom with its own class.
struct Room
{
    QString classroom; // 一号机房, 二号机房, ...
    QString klass;     // 1班, 2班, ...
};
Room room(int lab);
inline const QString kExam = QStringLiteral("期中考试");
inline const QString kGrade = QStringLiteral("高一");
inline const QString kTheorySet = QStringLiteral("信息技术基础");
inline const QString kFileSet = QStringLiteral("文件练习");
inline const QString kSheetSet = QStringLiteral("表格练习");

QString studentName(int number);

struct TheoryQuestion
{
    QString title;
    std::array<QString, 4> columns; // options, or the accepted texts of the blanks
    QString answer;
    int score = 0;
    int type = 0; // 0 single, 1 multiple, 2 true/false, 3 fill-in
};
const QList<TheoryQuestion>& theoryBank();

struct FileTaskDef
{
    QString kind, title, other, olds, news;
    int score = 0;
};
const QList<FileTaskDef>& fileBank();

struct SheetTaskDef
{
    QString kind, title, testFile, modelFile;
    int score = 0;
};
const QList<SheetTaskDef>& sheetBank();

// Writes the roster and the three banks as workbooks into `folder` and imports them, with the
// lab's classroom row, through the admin command on the database of `settingsPath`; then
// stores the exam's configuration as the console's "选择试题" does. False with `error`.
// Imports the lab's class and stores its exam configuration. The first lab of a run also
// creates the tables and imports the question banks (`shared`); the others come after it.
// (labsetup.cpp, the conductor's alone.)
bool setUpExam(const QString& settingsPath, const QString& folder, int students, const Room& room,
               bool shared, QString* error);

// What a paper earns by the rules the lab teaches (see the README): `answers` holds the final
// values of each question (studentAnswer .. studentAnswer4, a null QVariant for NULL), by title.
int theoryScore(const QHash<QString, std::array<QVariant, 4>>& answers);

} // namespace lab
