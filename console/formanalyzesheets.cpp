// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyzesheets.h"

#include "formanalyzeparts.h"
#include "gui/guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace console {

namespace analysis = admin::analysis;

SheetAnalysisPage::SheetAnalysisPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetExcel"));
    EditGradeClass = new QLineEdit(this);
    EditGradeClass->setObjectName(QStringLiteral("EditGradeClass"));
    EditGradeClass->setReadOnly(true);
    Button1 = new QPushButton(QStringLiteral("选择"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // In a dialog, an auto-default button can be pressed by Enter; switching that off keeps Enter
    // in the set box from opening the class window.
    Button1->setAutoDefault(false);
    ComboBoxExcel = new QComboBox(this);
    ComboBoxExcel->setObjectName(QStringLiteral("ComboBoxExcel"));
    ComboBoxExcel->setEditable(true);
    // A set name can be typed, but pressing Enter does not add it to the list of names offered.
    ComboBoxExcel->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxExcel->setMinimumWidth(220);
    DBNavigator2 = new Navigator("DBNavigator2", this);
    Qexcelname = textBox("Qexcelname", this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("级班"), this));
    top->addWidget(EditGradeClass);
    top->addWidget(Button1);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("试卷"), this));
    top->addWidget(ComboBoxExcel);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBNavigator2, 0, Qt::AlignLeft);
    layout->addWidget(Qexcelname, 1);

    connect(Button1, &QPushButton::clicked, this, &SheetAnalysisPage::Button1Click);
    // currentTextChanged also fires while the user types, so the tasks are read again for each
    // change of the text, not only for a pick from the list.
    connect(ComboBoxExcel, &QComboBox::currentTextChanged, this,
            &SheetAnalysisPage::ComboBoxExcelChange);
    // The buttons may ask for a position outside the list; goToTask brings it back into range
    // through the navigator.
    connect(DBNavigator2->First, &QPushButton::clicked, this, [this] { goToTask(0); });
    connect(DBNavigator2->Prior, &QPushButton::clicked, this,
            [this] { goToTask(m_currentTask - 1); });
    connect(DBNavigator2->Next, &QPushButton::clicked, this,
            [this] { goToTask(m_currentTask + 1); });
    connect(DBNavigator2->Last, &QPushButton::clicked, this,
            [this] { goToTask(int(m_tasks.size()) - 1); });
}

// Only stores the class. The task on screen keeps its text until goToTask runs again and reads
// results for the new class.
void SheetAnalysisPage::setClass(const QString& grade, const QString& cls)
{
    m_grade = grade;
    m_class = cls;
}

void SheetAnalysisPage::Button1Click()
{
    // The connected slot runs the class window and calls setClass before emit returns, so the
    // fields read on the next line already hold the new choice.
    emit classWanted();
    EditGradeClass->setText(m_grade + m_class);
}

void SheetAnalysisPage::readSetNames()
{
    const QString text = ComboBoxExcel->currentText();
    // Clearing and refilling the box would otherwise emit currentTextChanged, which would reload
    // the tasks and jump back to the first one.
    const QSignalBlocker quiet(ComboBoxExcel);
    ComboBoxExcel->clear();
    gui::guarded(this, [this] { ComboBoxExcel->addItems(analysis::sheetSets()); });
    ComboBoxExcel->setCurrentIndex(ComboBoxExcel->findText(text, Qt::MatchExactly));
    // Must come after setCurrentIndex: if the name is no longer listed, findText gives -1 and
    // selecting that empties the edit field. This puts the text back.
    ComboBoxExcel->setEditText(text);
}

void SheetAnalysisPage::ComboBoxExcelChange(const QString& text)
{
    // Read into a local list first, so a failed read leaves the earlier tasks and the position in
    // place.
    QList<analysis::SheetTask> tasks;
    if (!gui::guarded(this, [&] { tasks = analysis::sheetTasks(text); }))
        return;
    m_tasks = tasks;
    goToTask(0);
}

void SheetAnalysisPage::goToTask(int index)
{
    m_currentTask = DBNavigator2->moveTo(index, int(m_tasks.size()));
    Qexcelname->clear();
    if (m_currentTask < 0) {
        const QString set = ComboBoxExcel->currentText();
        // The message appears only when a set is named; with no set name the box just stays empty.
        if (!set.isEmpty())
            Qexcelname->setPlainText(QStringLiteral("试卷“%1”没有题目。").arg(set));
        return;
    }
    const analysis::SheetTask& task = m_tasks.at(m_currentTask);
    // Results are read on every move, not kept with the tasks. If the read fails, the box stays
    // empty, as it was cleared above, rather than showing another task's results.
    analysis::TaskResults results;
    if (!gui::guarded(this, [&] { results = analysis::taskResults(task.qid, m_grade, m_class); }))
        return;
    Qexcelname->setPlainText(analysis::taskText(task, results));
}

} // namespace console
