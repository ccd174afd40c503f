// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace console {

// "导出成绩": the scores of one exam for a grade, or one class of it, into a new workbook.
class FormOutPut : public QDialog
{
    Q_OBJECT
public:
    explicit FormOutPut(QWidget* parent = nullptr);

    QComboBox* ComboBoxQuestion; // exam names
    QComboBox* ComboBoxgrade;
    QComboBox* ComboBoxclass; // empty: every class of the grade
    QPushButton* Button1;
    QPushButton* Button2;
    QProgressBar* ProgressBar1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ComboBoxgradeChange(const QString& grade);
    void Button1Click();
};

} // namespace console
