// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace console {

// "查看记录": one student's record of score, answer and login writes for an exam, oldest
// first, and below it what the student did in the typing and file tests with the grading of
// each; read-only.
class FormAudit : public QDialog
{
    Q_OBJECT
public:
    explicit FormAudit(QWidget* parent = nullptr);

    // Reads the record of student `sid` (named `who`) for `exam`; false when the read failed
    // (its box has been shown).
    bool showStudent(int sid, const QString& exam, const QString& who);

    QLabel* LabelStudent;
    QTableWidget* GridRecord;
    QPlainTextEdit* MemoTests;
    QPushButton* ButtonClose;
};

} // namespace console
