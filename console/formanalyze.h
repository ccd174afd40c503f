// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QTabWidget;

namespace console {

class FormChooseQuestion;
class FormChooseStudents;
class SheetAnalysisPage;
class TheoryAnalysisPage;

// "试题分析": a theory page and a spreadsheet page over one class, chosen from either.
class Formanalyze : public QDialog
{
    Q_OBJECT
public:
    explicit Formanalyze(QWidget* parent = nullptr);

    // The class and configuration windows; the main window creates them beside this one.
    FormChooseStudents* formChooseStudents = nullptr;
    FormChooseQuestion* formChooseQuestion = nullptr;

    // The class both pages analyse; set only through their buttons.
    const QString& analysedGrade() const { return m_grade; }
    const QString& analysedClass() const { return m_class; }

    QTabWidget* PageControl1;
    TheoryAnalysisPage* TabSheetTheory;
    QWidget* TabSheetSystem;
    SheetAnalysisPage* TabSheetExcel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void chooseClass();
    void chooseSet();

    QString m_grade;
    QString m_class;
};

} // namespace console
