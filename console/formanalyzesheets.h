// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/analysis.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace console {

class Navigator;

// "电子表格分析": how many of one class solved each task of a spreadsheet set.
class SheetAnalysisPage : public QWidget
{
    Q_OBJECT
public:
    explicit SheetAnalysisPage(QWidget* parent = nullptr);

    // The class analysed; chosen through the dialog, which tells both pages.
    void setClass(const QString& grade, const QString& cls);
    // Reads the names of the sets offered again; the set's name and its tasks stay.
    void readSetNames();

    int currentTask() const { return m_currentTask; }

    QLineEdit* EditGradeClass;
    QPushButton* Button1;
    QComboBox* ComboBoxExcel;
    Navigator* DBNavigator2;
    QPlainTextEdit* Qexcelname;

signals:
    // "选择": the dialog runs the class window.
    void classWanted();

private:
    void Button1Click();
    void ComboBoxExcelChange(const QString& text);
    void goToTask(int index);

    QString m_grade;
    QString m_class;
    QList<admin::analysis::SheetTask> m_tasks;
    int m_currentTask = -1;
};

} // namespace console
