// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTableWidget;

namespace console {

// "选择班级": the classes that have students; import, delete and save the roster; choose the
// class that sits the exam.
class FormChooseStudents : public QDialog
{
    Q_OBJECT
public:
    explicit FormChooseStudents(QWidget* parent = nullptr);

    // The chosen class; both empty unless a class was confirmed.
    QString ChosenGrade;
    QString ChosenClass;

    QTableWidget* DBGrid1;
    QPushButton* ButtonAddQuestion;
    QPushButton* ButtonDelete;
    QPushButton* Button1;
    QPushButton* Buttonok;
    QPushButton* ButtonCancel;
    QProgressBar* ProgressBar;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ButtonokClick();
    void ButtonAddQuestionClick();
    void ButtonDeleteClick();
    void Button1Click();
    void readClasses();
    QString currentCell(int column) const;
};

} // namespace console
