// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyze.h"

#include "formanalyzesheets.h"
#include "formanalyzetheory.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "gui/fonts.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace console {

Formanalyze::Formanalyze(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formanalyze"));
    setWindowTitle(QStringLiteral("试题分析"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));
    resize(860, 580);

    // The pages are created without a parent; addTab gives them to the tab widget, which then owns
    // them.
    TabSheetTheory = new TheoryAnalysisPage;
    TabSheetSystem = new QWidget;
    TabSheetSystem->setObjectName(QStringLiteral("TabSheetSystem"));
    TabSheetExcel = new SheetAnalysisPage;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(TabSheetTheory, QStringLiteral("理论题分析"));
    PageControl1->addTab(TabSheetSystem, QStringLiteral("操作系统分析"));
    PageControl1->addTab(TabSheetExcel, QStringLiteral("电子表格分析"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    // Either page may ask for a class, and both requests end in chooseClass, which hands the
    // result to both pages.
    connect(TabSheetTheory, &TheoryAnalysisPage::classWanted, this, &Formanalyze::chooseClass);
    connect(TabSheetTheory, &TheoryAnalysisPage::setWanted, this, &Formanalyze::chooseSet);
    connect(TabSheetTheory->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(TabSheetExcel, &SheetAnalysisPage::classWanted, this, &Formanalyze::chooseClass);
}

// The set names are read again on each show, so sets added while the window was closed are offered
// without restarting the program.
void Formanalyze::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Formanalyze::FormShow()
{
    TabSheetExcel->readSetNames();
}

// The result code of exec is ignored; what counts is ChosenGrade after the window closes. An empty
// grade clears the class too, so m_class never stays behind without its grade. The pages only
// store the class here, and use it when they next read results.
void Formanalyze::chooseClass()
{
    if (!formChooseStudents)
        return;
    formChooseStudents->exec();
    if (!formChooseStudents->ChosenGrade.isEmpty()) {
        m_grade = formChooseStudents->ChosenGrade;
        m_class = formChooseStudents->ChosenClass;
    } else {
        m_grade.clear();
        m_class.clear();
    }
    TabSheetTheory->setClass(m_grade, m_class);
    TabSheetExcel->setClass(m_grade, m_class);
}

// The title names the class and set only if both a set and a grade are known: grade "G1", class
// "2" and set "S" give "G12 S  试题分析". The set goes to the theory page in either case, even when it
// is empty.
void Formanalyze::chooseSet()
{
    if (!formChooseQuestion)
        return;
    formChooseQuestion->exec();
    const QString set = formChooseQuestion->ChosenLilun;
    setWindowTitle(!set.isEmpty() && !m_grade.isEmpty()
                       ? m_grade + m_class + u' ' + set + QStringLiteral("  试题分析")
                       : QStringLiteral("考试分析"));
    TabSheetTheory->analyseSet(set);
}

} // namespace console
